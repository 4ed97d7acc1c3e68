// A notifier for tests: records every box and answers it at once, so a test never blocks on a
// modal box. Install it for the life of a test:
//
//     lumo_test::AnsweringNotifier boxes;           // installs itself, answers OK
//     boxes.answer = CNotifyAnswer::cancel;         // for the next boxes
//     ... run the code under test ...
//     EXPECT_EQ(QStringList{"麦克风打开失败"}, boxes.texts());
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "ui/notifier.h"

namespace lumo_test {

class AnsweringNotifier : public CNotifier {
public:
    struct box {
        QString caption;
        QString text;
        CNotifyButtons buttons;
    };

    AnsweringNotifier() { lumo_set_notifier(this); }
    ~AnsweringNotifier() override { lumo_set_notifier(nullptr); }

    CNotifyAnswer show(QWidget*, const QString& caption, const QString& text,
                       CNotifyButtons buttons) override {
        boxes.push_back({caption, text, buttons});
        return answer;
    }

    QStringList texts() const {
        QStringList all;
        for (const auto& b : boxes)
            all << b.text;
        return all;
    }

    CNotifyAnswer answer = CNotifyAnswer::ok;
    std::vector<box> boxes;
};

}  // namespace lumo_test
