/*
 * Tests the tour window and the Qt asker on Qt's offscreen platform, with one QApplication created
 * in main. The window tests drive the widgets with QTest clicks and key presses. They check
 * visibility, the checked tab, the mask and the position. The asker tests call ask_install on a
 * second thread while the test thread runs the event loop. A timer, which also fires inside each
 * box's own loop, answers or cancels the boxes.
 */
#include "lumo_update_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "lumo_test_support.h"
#include "lumo_tour_step.h"
#include "lumo_update_asker_qt.h"

namespace {

using UpdateWindow = ::testing::Test;

// Returns the number of the single visible page: 0 when none is visible, and -1 when two or more
// are, so a stray extra page fails every comparison.
int visible_page(const ClumoUpdateDlg& window) {
    int shown = 0;
    for (int n = 1; n <= ClumoUpdateDlg::kPages; ++n)
        if (window.page(n)->isVisible())
            shown = shown == 0 ? n : -1;
    return shown;
}

TEST_F(UpdateWindow, StaysHiddenUntilShown) {
    ClumoUpdateDlg window;
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(UpdateWindow, TourWrapsAroundBothWays) {
    ClumoUpdateDlg window;
    window.show();
    EXPECT_EQ(visible_page(window), 1);
    const struct {
        bool forward;
        int expected;
    } steps[] = {{false, 7}, {true, 1}, {true, 2}, {true, 3}, {false, 2}, {true, 3},
                 {true, 4},  {true, 5}, {true, 6}, {true, 7}, {true, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.expected);
        CStep* page = window.page(window.current_page());
        QTest::mouseClick(step.forward ? page->forward_button() : page->back_button(),
                          Qt::LeftButton);
        EXPECT_EQ(window.current_page(), step.expected);
        EXPECT_EQ(visible_page(window), step.expected);
        for (int n = 1; n <= ClumoUpdateDlg::kPages; ++n)
            EXPECT_EQ(window.tab(n)->isChecked(), n == step.expected);
    }
    QTest::mouseClick(window.tab(5), Qt::LeftButton);
    EXPECT_EQ(visible_page(window), 5);
}

TEST_F(UpdateWindow, EnterAndEscapeNeverCloseIt) {
    ClumoUpdateDlg window;
    window.show();
    for (QWidget* target :
         {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.page(1))}) {
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(key);
            QTest::keyClick(target, static_cast<Qt::Key>(key));
            QApplication::processEvents();
            EXPECT_TRUE(window.isVisible());
        }
    }
}

TEST_F(UpdateWindow, ButtonsAndClosingOnlyHideIt) {
    ClumoUpdateDlg window;
    for (QPushButton* button : {window.minimize_button(), window.close_button()}) {
        window.show();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
    }
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(UpdateWindow, CornersAreRoundedAndDraggingMovesIt) {
    ClumoUpdateDlg window;
    window.show();
    const QRegion mask = window.mask();
    // The mask cuts the corners with a 5 px radius: the outermost corner pixels fall outside,
    // while (6, 6) and the middle of the top edge lie inside.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(window.width() - 1, window.height() - 1)));
    EXPECT_TRUE(mask.contains(QPoint(window.width() / 2, 1)));
    EXPECT_TRUE(mask.contains(QPoint(6, 6)));
    const QPoint before = window.pos();
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(300, 20));
    // Sent by hand with the left button held, because mouseMoveEvent acts only then.
    QMouseEvent move(QEvent::MouseMove, QPointF(340, 50), window.mapToGlobal(QPointF(340, 50)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    EXPECT_EQ(window.pos(), before + QPoint(40, 30));
}

TEST_F(UpdateWindow, EveryPagePaintsItsOwnPicture) {
    QImage previous;
    for (int n = 1; n <= ClumoUpdateDlg::kPages; ++n) {
        SCOPED_TRACE(n);
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        lumo_paint_tour_picture(painter, picture.rect(), n);
        painter.end();
        int lit = 0;
        // Samples every 10th pixel both ways, 40 × 30 = 1200 points, and more than 1000 of them
        // must differ from the black fill.
        for (int y = 0; y < picture.height(); y += 10)
            for (int x = 0; x < picture.width(); x += 10)
                lit += picture.pixel(x, y) != qRgb(0, 0, 0);
        EXPECT_GT(lit, 1000);  // the whole page is covered
        EXPECT_NE(picture, previous);
        previous = picture;
    }
}

// Runs act from the event loop (also inside a box's own loop) every few milliseconds.
class repeated {
public:
    // The timer fires from any event loop on this thread, including the one QMessageBox::exec
    // runs, so act can reach a box while ask_install waits.
    explicit repeated(std::function<void()> act) {
        QObject::connect(&timer_, &QTimer::timeout, std::move(act));
        timer_.start(20);
    }

private:
    QTimer timer_;
};

// Keeps processing events on the test thread, the UI thread the asker queues its boxes to, until
// the checking thread has stored an answer.
bool answered(const std::atomic<int>& answer) {
    return lumo_test::wait_until([&] {
        QApplication::processEvents();
        return answer != -1;
    });
}

TEST_F(UpdateWindow, UnansweredQuestionComesBackUntilAnswered) {
    // A 100 ms question time makes boxes time out. The answerer clicks Yes only once, and only
    // after two boxes have been shown.
    CUpdateAsker asker(100);
    std::atomic<int> answer{-1};
    int shown_when_answered = 0;
    repeated answerer([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || asker.questions_shown() < 2 || shown_when_answered != 0)
            return;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Lumo提示"));
        shown_when_answered = asker.questions_shown();
        box->button(QMessageBox::Yes)->click();
    });
    std::thread check([&] { answer = asker.ask_install() ? 1 : 0; });
    ASSERT_TRUE(answered(answer));
    check.join();
    EXPECT_EQ(answer, 1);
    EXPECT_GE(shown_when_answered, 2);
}

TEST_F(UpdateWindow, CancelledAskerAnswersNoAtOnce) {
    // A 60 s question time keeps the first box open until cancel closes it. The later ask_install
    // returns false without the event loop running, because the wait ends on the cancelled flag.
    CUpdateAsker asker(60000);
    std::atomic<int> answer{-1};
    repeated canceller([&] {
        if (asker.questions_shown() == 1)
            asker.cancel();
    });
    std::thread check([&] { answer = asker.ask_install() ? 1 : 0; });
    ASSERT_TRUE(answered(answer));
    check.join();
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(asker.ask_install());
}

}  // namespace

// One application for the whole test program, on the offscreen platform; it must outlive every
// widget, so it lives in main.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
