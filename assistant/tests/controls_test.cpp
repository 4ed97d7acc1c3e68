// The image button, the report list, the picture list and the font list, driven with QTest on
// real widgets and checked on what they draw.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFile>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "answering_notifier.h"
#include "assistant_test_util.h"
#include "controls/font_preview_combo.h"
#include "controls/gui_list_ctrl.h"
#include "controls/img_list_ctrl.h"
#include "controls/z_button_ex.h"
#include "ui/art.h"

namespace {

// Builds a solid pixmap of one colour, 40 x 30 by default, so a single pixel read back from a
// grabbed widget shows which picture was drawn.
QPixmap face(QColor colour, QSize size = QSize(40, 30)) {
    QPixmap picture(size);
    picture.fill(colour);
    return picture;
}

// Pixels of `image` inside `area` that differ from `background`.
int pixels_unlike(const QImage& image, const QRect& area, QColor background) {
    // QRect's right() and bottom() are inclusive, so both loops use <=; a 10 x 10 area visits
    // exactly 100 pixels.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += QColor(image.pixel(x, y)) != background;
    }
    return count;
}

}  // namespace

// The clicked handler reads check(), and the expected sequence true then false shows the state has
// already flipped when clicked is emitted; the button takes the 40 x 30 size of its images.
TEST(ZButtonEx, TwoStateButtonFlipsItsCheckBeforeClicked) {
    CZButtonEx button;
    button.set_images(face(Qt::blue), face(Qt::red));
    ASSERT_TRUE(button.is_two_state());
    EXPECT_EQ(QSize(40, 30), button.size());
    button.show();
    QList<bool> seen;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { seen << button.check(); });
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ((QList<bool>{true, false}), seen);
    // Setting the state redraws the other picture and clicks nothing.
    button.set_check(true);
    EXPECT_EQ(2, seen.size());
    // (20, 15) is the centre of the 40 x 30 faces: red is the second image, shown while checked,
    // and blue the first.
    EXPECT_EQ(QColor(Qt::red), QColor(button.grab().toImage().pixel(20, 15)));
    button.set_check(false);
    EXPECT_EQ(QColor(Qt::blue), QColor(button.grab().toImage().pixel(20, 15)));
}

// The two images differ by one pixel in width, which is enough for the button to refuse the
// two-state mode; the notifier records the box, whose text is checked exactly and whose caption is
// empty.
TEST(ZButtonEx, ImagesOfDifferentSizesShowTheBoxAndStayOneState) {
    lumo_test::AnsweringNotifier boxes;
    CZButtonEx button;
    button.set_images(face(Qt::blue), face(Qt::red, QSize(41, 30)));
    EXPECT_FALSE(button.is_two_state());
    EXPECT_EQ(QStringList{"资源大小不一致"}, boxes.texts());
    EXPECT_EQ(QString(), boxes.boxes[0].caption);
}

// Only one image is given; equal red, green and blue values mean the disabled drawing is a grey,
// while the enabled one keeps the exact source colour.
TEST(ZButtonEx, DisabledButtonIsDrawnGrey) {
    CZButtonEx button;
    button.set_images(face(QColor(200, 40, 40)));
    const QColor enabled(button.grab().toImage().pixel(5, 5));
    button.setEnabled(false);
    const QColor disabled(button.grab().toImage().pixel(5, 5));
    EXPECT_EQ(QColor(200, 40, 40), enabled);
    EXPECT_EQ(disabled.red(), disabled.green());
    EXPECT_EQ(disabled.green(), disabled.blue());
}

namespace {

// Two columns (180 and 60 pixels), 40-pixel rows and three items whose first cell has two lines
// and whose data is a path; the list is shown and events processed so the item rectangles hold
// real geometry.
class ReportListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_.insert_column(0, "name", 180);
        list_.insert_column(1, "time", 60, Qt::AlignRight);
        list_.set_row_height(40);
        for (int i = 0; i < 3; ++i) {
            list_.insert_item(i, QString("song %1\nsinger %1").arg(i), QString("/m/%1.mp3").arg(i));
            // Column 1 gets "03:10", "03:11" and "03:12", so item 2 reads "03:12".
            list_.set_item_text(i, 1, "03:1" + QString::number(i));
        }
        list_.resize(240, 200);
        list_.show();
        QApplication::processEvents();
    }

    // Centre of an item's row, used as a click point on the item that lies away from its check
    // image.
    QPoint text_point(int index) const {
        return list_.visualItemRect(list_.topLevelItem(index)).center();
    }

    CSCGUIListCtrl list_;
};

}  // namespace

TEST_F(ReportListTest, ItemsKeepTheirTextsAndData) {
    EXPECT_EQ(2, list_.columnCount());
    EXPECT_EQ(3, list_.count());
    EXPECT_EQ("/m/1.mp3", list_.item_data(1));
    EXPECT_EQ("03:12", list_.item_text(2, 1));
    EXPECT_EQ(40, list_.visualItemRect(list_.topLevelItem(0)).height());
    // An index past the end appends.
    EXPECT_EQ(3, list_.insert_item(99, "last", "/m/last.mp3"));
    EXPECT_EQ("/m/last.mp3", list_.item_data(3));
    EXPECT_EQ(QString(), list_.item_data(7));
}

// The second click lands one pixel below the centre, still inside the check rectangle, so it flips
// the flag back; each flip emits the row index.
TEST_F(ReportListTest, ClickInTheCheckImageFlipsTheFlagAndNotifies) {
    QSignalSpy toggled(&list_, &CSCGUIListCtrl::check_toggled);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list_.check_rect(1).center());
    EXPECT_TRUE(list_.check(1));
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list_.check_rect(1).center() + QPoint(0, 1));
    EXPECT_FALSE(list_.check(1));
    ASSERT_EQ(2, toggled.size());
    EXPECT_EQ(1, toggled[0][0].toInt());
    // A click on the text selects and flips nothing.
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, text_point(2));
    EXPECT_FALSE(list_.check(2));
    EXPECT_EQ(2, toggled.size());
    // Clicking the text makes row 2 current without emitting check_toggled.
    EXPECT_EQ(2, list_.currentIndex().row());
}

// The checked box is filled with the accent colour near its corner; the unchecked box shows the
// background inside, but its outline makes some pixels differ.
TEST_F(ReportListTest, CheckImageIsDrawnCentredInColumnZero) {
    list_.set_check(0, true);
    list_.viewport()->repaint();
    const QImage shot = list_.viewport()->grab().toImage();
    const QRect checked = list_.check_rect(0);
    const QRect unchecked = list_.check_rect(1);
    const QRect row = list_.visualItemRect(list_.topLevelItem(0));
    EXPECT_EQ(row.center().y(), checked.center().y());
    EXPECT_EQ(lumo_art::kAccent, QColor(shot.pixel(checked.left() + 2, checked.top() + 2)));
    // Unchecked: an empty box, the inside shows the background.
    EXPECT_EQ(lumo_art::kBackground, QColor(shot.pixel(unchecked.left() + 3, unchecked.top() + 3)));
    EXPECT_GT(pixels_unlike(shot, unchecked, lumo_art::kBackground), 0);
}

// The part of the first cell right of the check image is split into halves; more than 20 drawn
// pixels in each half means both lines of "song 0\nsinger 0" appear.
TEST_F(ReportListTest, TwoLineCellsDrawBothLines) {
    list_.viewport()->repaint();
    const QImage shot = list_.viewport()->grab().toImage();
    QRect cell = list_.visualRect(list_.model()->index(0, 0));
    cell.setLeft(list_.check_rect(0).right() + 2);
    const QRect upper(cell.left(), cell.top(), cell.width(), cell.height() / 2);
    const QRect lower(cell.left(), cell.top() + cell.height() / 2, cell.width(), cell.height() / 2);
    EXPECT_GT(pixels_unlike(shot, upper, lumo_art::kBackground), 20);
    EXPECT_GT(pixels_unlike(shot, lower, lumo_art::kBackground), 20);
}

TEST_F(ReportListTest, DoubleClickOnAnItemNotifiesWithItsIndex) {
    QSignalSpy double_clicked(&list_, &CSCGUIListCtrl::item_double_clicked);
    QTest::mouseDClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, text_point(2));
    ASSERT_EQ(1, double_clicked.size());
    EXPECT_EQ(2, double_clicked[0][0].toInt());
    // y = 190 lies below the three 40-pixel rows, which end at 120, so the double-click hits no
    // item and nothing more is emitted.
    QTest::mouseDClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 190));
    EXPECT_EQ(1, double_clicked.size());
}

TEST_F(ReportListTest, RightClickShowsTheMenuOnlyOnAnItem) {
    QMenu menu;
    menu.addAction("播放");
    list_.set_context_menu(&menu);
    QTest::mouseClick(list_.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(20, 190));
    EXPECT_FALSE(menu.isVisible());
    QTest::mouseClick(list_.viewport(), Qt::RightButton, Qt::NoModifier, text_point(1));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(1, list_.currentIndex().row());
    // Hides the menu so the test leaves no pop-up open.
    menu.hide();
}

// The marker is drawn after the check image when column 0 has room for it, and before the text of
// column 1 when column 0 holds only the check image (the music list's layout).
TEST(ReportListMarker, DrawnWhereItFitsBeforeTheRowsText) {
    // With a 180-pixel first column the marker fits in column 0; with 20 pixels that column holds
    // only the check image, so the marker moves to column 1.
    struct Case {
        int first_width;
        int marker_column;
    };
    for (const Case c : {Case{180, 0}, Case{20, 1}}) {
        SCOPED_TRACE(c.first_width);
        CSCGUIListCtrl list;
        list.insert_column(0, QString(), c.first_width);
        list.insert_column(1, "name", 160);
        list.insert_item(0, QString(), "/m/a.mp3");
        list.set_item_text(0, 1, "a.mp3");
        list.resize(c.first_width + 200, 100);
        list.show();
        QApplication::processEvents();
        // Set while shown: the row is repainted with it.
        list.set_marker(0, face(Qt::green, QSize(10, 10)));
        // Lets the repaint queued by set_marker run before the grab.
        QApplication::processEvents();
        const QImage shot = list.viewport()->grab().toImage();
        const QRect cell = list.visualRect(list.model()->index(0, c.marker_column));
        const QRect other = list.visualRect(list.model()->index(0, 1 - c.marker_column));
        // Counts the pixels that are exactly green: the 10 x 10 marker gives 100 in the chosen
        // cell and none in the other.
        const auto green_in = [&shot](const QRect& area) {
            return area.width() * area.height() - pixels_unlike(shot, area, QColor(Qt::green));
        };
        EXPECT_EQ(100, green_in(cell));
        EXPECT_EQ(0, green_in(other));
    }
}

TEST_F(ReportListTest, MarkersAndDeletion) {
    list_.set_marker(0, face(Qt::green, QSize(10, 10)));
    list_.set_marker(2, face(Qt::green, QSize(10, 10)));
    EXPECT_TRUE(list_.has_marker(0));
    EXPECT_FALSE(list_.has_marker(1));
    // A null pixmap removes the marker of that row, and clear_markers removes the marker of row 2.
    list_.set_marker(0, QPixmap());
    EXPECT_FALSE(list_.has_marker(0));
    list_.clear_markers();
    EXPECT_FALSE(list_.has_marker(2));

    list_.setCurrentItem(list_.topLevelItem(2));
    // Deleting row 0 shifts the others up, so the old row 1 data is now at 0, and no row stays
    // selected even though row 2 was current.
    list_.delete_item(0);
    EXPECT_EQ(2, list_.count());
    EXPECT_EQ("/m/1.mp3", list_.item_data(0));
    EXPECT_TRUE(list_.selectedItems().isEmpty());
    list_.delete_all();
    EXPECT_EQ(0, list_.count());
}

namespace {

// Pictures are written as PNG files in a temporary folder; every call reuses "p.png", which works
// because add_item reads the file when it is called.
class PictureListTest : public ::testing::Test {
protected:
    // Writes a picture file of one colour.
    QString picture_file(const std::string& name, QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = QString::fromStdString(dir_.file(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    lumo_test::TempDir dir_;
    CImgListCtrl list_;
};

}  // namespace

// Each source is scaled to fit 110 x 73 and centred on the background. 200 x 100 scales by 0.55 to
// 110 x 55, leaving 18 rows split 9 above and below, so y = 5 is background and y = 12 picture.
// 100 x 200 scales by 0.365 to 36 x 73, starting at x = 37, so x = 30 is background. 110 x 73
// fills the cell, so (-1, -1) skips the background check; the centre (55, 36) is always picture.
TEST_F(PictureListTest, PictureFitsTheCellKeepingItsAspectOnTheBackground) {
    const QColor bg = CImgListCtrl::kPictureBackground;
    struct Case {
        QSize source;
        QPoint inside;   // on the picture
        QPoint outside;  // on the background left round it
    };
    // 110 x 73: a 2:1 picture becomes 110 x 55 (9 rows free above), a 1:2 one 36 x 73.
    const Case cases[] = {{QSize(200, 100), QPoint(55, 12), QPoint(55, 5)},
                          {QSize(100, 200), QPoint(40, 36), QPoint(30, 36)},
                          {QSize(110, 73), QPoint(1, 1), QPoint(-1, -1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.width() << "x" << c.source.height());
        const int index = list_.add_item(picture_file("p.png", c.source, Qt::red), "bg", 7, "d");
        const QImage picture = list_.item_picture(index);
        ASSERT_EQ(QSize(110, 73), picture.size());
        EXPECT_EQ(QColor(Qt::red), QColor(picture.pixel(c.inside)));
        EXPECT_EQ(QColor(Qt::red), QColor(picture.pixel(55, 36)));
        if (c.outside.x() >= 0) {
            EXPECT_EQ(bg, QColor(picture.pixel(c.outside)));
        }
    }
}

TEST_F(PictureListTest, MarkAndSelectionDrawTheirOverlaysInTheirCorners) {
    const QString file = picture_file("p.png", QSize(110, 73), Qt::blue);
    const int index = list_.add_item(file, "bg", 3);
    const QImage plain = list_.item_picture(index);
    // Redrawing reads no file.
    ASSERT_TRUE(QFile::remove(file));
    const QPoint top_left(3, 3), bottom_right(100, 63);
    // The mark changes the top-left corner and leaves the bottom-right; selection does the
    // reverse. With both off, the image equals the plain picture exactly.
    list_.set_mark(index, true);
    const QImage marked = list_.item_picture(index);
    EXPECT_NE(plain.pixel(top_left), marked.pixel(top_left));
    EXPECT_EQ(plain.pixel(bottom_right), marked.pixel(bottom_right));
    list_.set_mark(index, false);
    list_.set_selected(index, true);
    EXPECT_TRUE(list_.is_selected(index));
    const QImage selected = list_.item_picture(index);
    EXPECT_NE(plain.pixel(bottom_right), selected.pixel(bottom_right));
    EXPECT_EQ(plain.pixel(top_left + QPoint(6, 6)), selected.pixel(top_left + QPoint(6, 6)));
    list_.set_selected(index, false);
    EXPECT_EQ(plain, list_.item_picture(index));
}

TEST_F(PictureListTest, ItemsKeepNameIdAndDataAndAMissingFileHasNoPicture) {
    const QString long_name(80, QChar('n'));
    const int index = list_.add_item(QString::fromStdString(dir_.file("gone.png")), long_name, 42,
                                     "/effects/gone.spe");
    // A missing file gives a null picture; the 80-character name is cut to kNameLimit, and the id
    // and data are kept as given.
    EXPECT_TRUE(list_.item_picture(index).isNull());
    EXPECT_EQ(CImgListCtrl::kNameLimit, list_.item_name(index).size());
    EXPECT_EQ(42, list_.item_id(index));
    EXPECT_EQ("/effects/gone.spe", list_.item_data(index));
}

TEST_F(PictureListTest, ClickNotifiesTheIndexAndLeavesSelectionToTheOwner) {
    for (int i = 0; i < 3; ++i)
        list_.add_item(picture_file("p.png", QSize(60, 40), Qt::green), "bg", i);
    list_.resize(400, 240);
    list_.show();
    QApplication::processEvents();
    QSignalSpy clicked(&list_, &CImgListCtrl::item_clicked);
    // Cells of 122 x 100 side by side.
    const QRect second = list_.visualItemRect(list_.item(1));
    EXPECT_EQ(122, second.left() - list_.visualItemRect(list_.item(0)).left());
    // The click emits the index of the second cell, 122 pixels right of the first, but the item
    // stays unselected because selection is left to the owner.
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_EQ(1, clicked.size());
    EXPECT_EQ(1, clicked[0][0].toInt());
    EXPECT_FALSE(list_.is_selected(1));
}

TEST(FontPreviewCombo, ListsScalableFamiliesAndSelectsByName) {
    CFontPreviewCombo combo;
    ASSERT_GT(combo.count(), 0);
    // Every listed family must be scalable.
    for (int i = 0; i < combo.count(); ++i)
        EXPECT_TRUE(QFontDatabase::isScalable(combo.itemText(i)))
            << combo.itemText(i).toStdString();
    // The test needs the DejaVu fonts to be installed. An unknown name returns false and keeps the
    // current family, and fill() rebuilding the list keeps it too.
    ASSERT_TRUE(combo.select_family("DejaVu Serif"));
    EXPECT_EQ("DejaVu Serif", combo.family());
    EXPECT_FALSE(combo.select_family("No Such Face"));
    EXPECT_EQ("DejaVu Serif", combo.family());
    combo.fill();
    EXPECT_EQ("DejaVu Serif", combo.family());
}

TEST(FontPreviewCombo, EachEntryIsDrawnInItsOwnFace) {
    CFontPreviewCombo combo;
    QAbstractItemDelegate* delegate = combo.view()->itemDelegate();
    const QSize size(300, 26);
    // What the open list draws for one entry.
    const auto entry = [&](const QString& family) {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(), size);
        // The delegate's drawing of one entry is compared with draw_entry on the background; equal
        // images mean the open list draws each entry in its own face, and Sans differing from
        // Serif confirms it.
        delegate->paint(&painter, option, combo.model()->index(combo.findText(family), 0));
        return image;
    };
    // The same entry drawn straight in the family's face.
    const auto in_face = [&](const QString& family) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(lumo_art::kBackground);
        QPainter painter(&image);
        CFontPreviewCombo::draw_entry(painter, QRect(QPoint(), size), family, lumo_art::kText);
        return image;
    };
    for (const QString family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}) {
        SCOPED_TRACE(family.toStdString());
        ASSERT_GE(combo.findText(family), 0);
        EXPECT_EQ(family, CFontPreviewCombo::entry_font(family, 15).family());
        EXPECT_EQ(in_face(family), entry(family));
    }
    EXPECT_NE(entry("DejaVu Sans"), entry("DejaVu Serif"));
}
