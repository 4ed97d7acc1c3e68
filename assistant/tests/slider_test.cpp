// The slider's notifications as the panels rely on them, driven with QTest on a real widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "controls/bitmap_slider.h"

namespace {

// A slider whose thumb start moves one pixel per position: 100 pixels of travel for 0..100
// (length 112 less the 12-pixel thumb).
struct SliderUnderTest {
    // Range 0..100 with a page size of 10, so PageUp and PageDown move by 10. The widget is shown
    // so that QTest events reach it and its geometry is real.
    explicit SliderUnderTest(Qt::Orientation orientation) : slider(orientation) {
        slider.set_range(0, 100);
        slider.set_page_size(10);
        // 112 pixels along the slider, less the 12-pixel thumb, leaves 100 pixels of travel: one
        // pixel per position.
        slider.resize(orientation == Qt::Horizontal ? QSize(112, 20) : QSize(20, 112));
        slider.show();
    }
    // A point over the slider at `along` pixels from its start.
    QPoint at(int along) const {
        // The cross-axis coordinate 10 is the middle of the 20-pixel thickness, so every point
        // falls inside the widget.
        return slider.orientation() == Qt::Horizontal ? QPoint(along, 10) : QPoint(10, along);
    }

    CBitmapSlider slider;
    // The spies connect after the slider is set up, so they record only what a test does.
    QSignalSpy moving{&slider, &CBitmapSlider::moving};
    QSignalSpy moved{&slider, &CBitmapSlider::moved};
};

// Takes the first argument of each recorded emission, in order; that argument is the position.
QList<int> positions(const QSignalSpy& spy) {
    QList<int> all;
    for (const auto& args : spy)
        all << args.at(0).toInt();
    return all;
}

}  // namespace

// Every key posts exactly one moved with the new position and no moving, even when clamping leaves
// the position unchanged. For example, Left at 0 still posts moved 0.
TEST(BitmapSlider, EachKeyMovesAndPostsOneMoved) {
    struct Case {
        int start;
        Qt::Key key;
        int expected;
    };
    // Left and Up lower the position by 1 and Right and Down raise it by 1. PageUp and PageDown
    // move by 10, clamped: 5 PageUp gives 0 and 95 PageDown gives 100. Home and End go to the
    // ends.
    const Case cases[] = {
        {50, Qt::Key_PageUp, 40},    {50, Qt::Key_PageDown, 60}, {5, Qt::Key_PageUp, 0},
        {95, Qt::Key_PageDown, 100}, {50, Qt::Key_Home, 0},      {50, Qt::Key_End, 100},
        {50, Qt::Key_Left, 49},      {50, Qt::Key_Up, 49},       {50, Qt::Key_Right, 51},
        {50, Qt::Key_Down, 51},      {0, Qt::Key_Left, 0},       {100, Qt::Key_Right, 100},
    };
    for (const auto orientation : {Qt::Horizontal, Qt::Vertical}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << " start " << c.start
                                            << " key " << c.key);
            // A fresh slider for each case, so both spies start empty.
            SliderUnderTest t(orientation);
            // set_pos posts nothing (checked in the next test), so only the key's signal is
            // counted.
            t.slider.set_pos(c.start);
            QTest::keyClick(&t.slider, c.key);
            EXPECT_EQ(c.expected, t.slider.pos());
            EXPECT_EQ(QList<int>{c.expected}, positions(t.moved));
            EXPECT_TRUE(t.moving.isEmpty());
        }
    }
}

// Out-of-range values clamp without any signal: 140 becomes 100 and -3 becomes 0.
TEST(BitmapSlider, SetPosClampsAndPostsNothing) {
    SliderUnderTest t(Qt::Horizontal);
    t.slider.set_pos(140);
    EXPECT_EQ(100, t.slider.pos());
    t.slider.set_pos(-3);
    EXPECT_EQ(0, t.slider.pos());
    EXPECT_TRUE(t.moving.isEmpty());
    EXPECT_TRUE(t.moved.isEmpty());
}

TEST(BitmapSlider, WheelMovesNothing) {
    SliderUnderTest t(Qt::Vertical);
    t.slider.set_pos(50);
    // One notch up (120), one notch down (-120) and four notches at once (480). None of them may
    // move the thumb from 50.
    for (const int delta : {120, -120, 480}) {
        SCOPED_TRACE(delta);
        QWheelEvent wheel(QPointF(10, 50), t.slider.mapToGlobal(QPointF(10, 50)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&t.slider, &wheel);
        // Taken by the slider, so no parent scrolls instead.
        EXPECT_TRUE(wheel.isAccepted());
        EXPECT_EQ(50, t.slider.pos());
    }
    EXPECT_TRUE(t.moving.isEmpty());
    EXPECT_TRUE(t.moved.isEmpty());
}

TEST(BitmapSlider, ClickOffTheThumbJumpsThereAndPostsOneMoved) {
    for (const auto orientation : {Qt::Horizontal, Qt::Vertical}) {
        SCOPED_TRACE(orientation);
        SliderUnderTest t(orientation);
        t.slider.set_pos(10);
        // The thumb's centre comes under the cursor: 76 - 6 = position 70.
        QTest::mouseClick(&t.slider, Qt::LeftButton, Qt::NoModifier, t.at(76));
        // One click posts one moving and one moved, both 70. It leaves the slider focused and not
        // dragging, with the thumb now under the click point.
        EXPECT_EQ(70, t.slider.pos());
        EXPECT_EQ(QList<int>{70}, positions(t.moving));
        EXPECT_EQ(QList<int>{70}, positions(t.moved));
        EXPECT_FALSE(t.slider.dragging());
        EXPECT_EQ(&t.slider, t.slider.focusWidget());
        EXPECT_TRUE(t.slider.thumb_rect().contains(t.at(76)));
    }
}

TEST(BitmapSlider, DragPostsMovingOnEachChangeAndOneMovedAtRelease) {
    SliderUnderTest t(Qt::Horizontal);
    t.slider.set_pos(20);
    // Grip the thumb 3 pixels into it (its start is at 20).
    QTest::mousePress(&t.slider, Qt::LeftButton, Qt::NoModifier, t.at(23));
    EXPECT_TRUE(t.slider.dragging());
    EXPECT_TRUE(t.moving.isEmpty());
    // The 3-pixel grip offset is kept: 28 gives 25, 33 gives 30, the repeated 33 gives nothing, 43
    // gives 40 and 63 gives 60. At 500 the position clamps to 100.
    for (const int x : {28, 33, 33, 43, 63, 500})
        QTest::mouseMove(&t.slider, t.at(x));
    QTest::mouseRelease(&t.slider, Qt::LeftButton, Qt::NoModifier, t.at(500));
    // A move that changes nothing posts nothing; past the end the thumb stops at the maximum.
    EXPECT_EQ((QList<int>{25, 30, 40, 60, 100}), positions(t.moving));
    // Only the release posts moved, and only once, with the final position.
    EXPECT_EQ(QList<int>{100}, positions(t.moved));
    EXPECT_FALSE(t.slider.dragging());
}

TEST(BitmapSlider, VerticalPositionsCountFromTheTop) {
    SliderUnderTest t(Qt::Vertical);
    // A click at 0 would put the thumb start at -6, which clamps to 0. A click at 111 gives 111 -
    // 6 = 105, which clamps to 100, with the thumb's top at 100.
    QTest::mouseClick(&t.slider, Qt::LeftButton, Qt::NoModifier, t.at(0));
    EXPECT_EQ(0, t.slider.pos());
    EXPECT_EQ(0, t.slider.thumb_rect().top());
    QTest::mouseClick(&t.slider, Qt::LeftButton, Qt::NoModifier, t.at(111));
    EXPECT_EQ(100, t.slider.pos());
    EXPECT_EQ(100, t.slider.thumb_rect().top());
    // Down is +1 and moves the thumb down.
    t.slider.set_pos(50);
    const int top = t.slider.thumb_rect().top();
    QTest::keyClick(&t.slider, Qt::Key_Down);
    EXPECT_EQ(51, t.slider.pos());
    EXPECT_GT(t.slider.thumb_rect().top(), top);
}

TEST(BitmapSlider, MarginsKeepTheThumbOffTheEnds) {
    SliderUnderTest t(Qt::Horizontal);
    // With margins of 10 at each end, length 132 keeps 100 pixels of travel. A click at 66 gives
    // 66 - 10 - 6 = 50. A click at 2 clamps to 0, with the thumb at 10. A click at 131 clamps to
    // 100, with the thumb at 110.
    t.slider.set_margins(10, 10);
    t.slider.resize(132, 20);
    QTest::mouseClick(&t.slider, Qt::LeftButton, Qt::NoModifier, t.at(2));
    EXPECT_EQ(0, t.slider.pos());
    EXPECT_EQ(10, t.slider.thumb_rect().left());
    QTest::mouseClick(&t.slider, Qt::LeftButton, Qt::NoModifier, t.at(66));
    EXPECT_EQ(50, t.slider.pos());
    QTest::mouseClick(&t.slider, Qt::LeftButton, Qt::NoModifier, t.at(131));
    EXPECT_EQ(100, t.slider.pos());
    EXPECT_EQ(110, t.slider.thumb_rect().left());
}

TEST(BitmapSlider, DisabledSliderIgnoresTheMouse) {
    SliderUnderTest t(Qt::Horizontal);
    t.slider.setEnabled(false);
    // The same click that jumps an enabled slider to 70 leaves this one at 0 and posts nothing.
    QTest::mouseClick(&t.slider, Qt::LeftButton, Qt::NoModifier, t.at(76));
    EXPECT_EQ(0, t.slider.pos());
    EXPECT_TRUE(t.moving.isEmpty());
    EXPECT_TRUE(t.moved.isEmpty());
}
