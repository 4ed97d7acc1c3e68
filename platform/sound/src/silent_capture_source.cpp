/*
 * Provides a capture source that fills every segment with zero bytes. It is not paced by a device,
 * so the capture buffer's clock sets its timing.
 */
#include <cstring>

#include "capture_source.h"

namespace {

class silent_capture_source : public lumo_capture_source {
public:
    bool paced_by_device() const override { return false; }
    bool read_segment(uint8_t* destination, uint32_t bytes, const std::atomic<bool>&) override {
        std::memset(destination, 0, bytes);
        return true;
    }
};

}  // namespace

std::unique_ptr<lumo_capture_source> make_silent_capture_source() {
    return std::make_unique<silent_capture_source>();
}
