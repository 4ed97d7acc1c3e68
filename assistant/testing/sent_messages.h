// Records every message the windows send to the service through a bridge, for the tests to
// read back (id, payload as sent, the service's result).
#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bridge/service_bridge.h"

namespace lumo_test {

struct SentMessage {
    uint32_t id = 0;
    QByteArray payload;
    int result = 0;

    // The index-th 32-bit word of the payload (0 when it is shorter).
    int32_t word(int index) const {
        int32_t value = 0;
        if (payload.size() >= (index + 1) * 4)
            std::memcpy(&value, payload.constData() + index * 4, 4);
        return value;
    }
    template <typename T>
    T record() const {
        T value{};
        std::memcpy(&value, payload.constData(),
                    std::min(sizeof value, static_cast<size_t>(payload.size())));
        return value;
    }
};

class SentMessages {
public:
    explicit SentMessages(CServiceBridge& bridge) {
        connection_ = QObject::connect(&bridge, &CServiceBridge::sent,
                                       [this](uint32_t id, const QByteArray& payload, int result) {
                                           all.push_back({id, payload, result});
                                       });
    }
    ~SentMessages() { QObject::disconnect(connection_); }

    std::vector<uint32_t> ids() const {
        std::vector<uint32_t> out;
        for (const auto& m : all)
            out.push_back(m.id);
        return out;
    }
    std::vector<SentMessage> of(uint32_t id) const {
        std::vector<SentMessage> out;
        for (const auto& m : all) {
            if (m.id == id)
                out.push_back(m);
        }
        return out;
    }
    void clear() { all.clear(); }

    std::vector<SentMessage> all;

private:
    QMetaObject::Connection connection_;
};

}  // namespace lumo_test
