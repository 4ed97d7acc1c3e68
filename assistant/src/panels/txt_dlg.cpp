/*
 * Builds the subtitle sub-panel: a text field kept to 80 characters, a font list preset to the
 * first accepted CJK family, and size, place and scroll lists. Two colour buttons paint their own
 * colour. choice() gathers these into a record. apply(), wired only to the TXT button, sends the
 * on or off record while the camera is open, so other changes wait for the next press.
 */
#include "panels/txt_dlg.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "bridge/service_bridge.h"
#include "controls/font_preview_combo.h"
#include "controls/z_button_ex.h"
#include "panels/panel_style.h"
#include "ui/art.h"
#include "ui/camera_switch.h"

namespace {

// Sizes run 12, 16, ... 96, which makes 22 entries. The default 24 is the fourth.
constexpr int kSmallestSize = 12;
constexpr int kLargestSize = 96;
constexpr int kSizeStep = 4;
constexpr int kDefaultSize = 24;
const QSize kColourButton(130, 28);
// The face the subtitle starts with: one that has the Chinese glyphs.
const char* const kDefaultFamilies[] = {"Noto Sans CJK SC", "Noto Serif CJK SC",
                                        "WenQuanYi Zen Hei", "AR PL UKai CN"};

// Labels occupy x 16..76, and each control starts at x 80 on the same row.
QLabel* label(QWidget* parent, const char* text, int top) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(16, top, 60, 26);
    return l;
}

}  // namespace

CTxtDlg::CTxtDlg(CServiceBridge& bridge, CCameraSwitch& camera, QWidget* parent)
    : CLUMODlg(parent),
      bridge_(bridge),
      camera_(camera),
      txt_(new CZButtonEx(this)),
      text_(new QPlainTextEdit(this)),
      fonts_(new CFontPreviewCombo(this)),
      sizes_(new QComboBox(this)),
      places_(new QComboBox(this)),
      scrolls_(new QComboBox(this)),
      text_colour_button_(new CZButtonEx(this)),
      back_colour_button_(new CZButtonEx(this)) {
    lumo_panel_style(*this);
    const QSize face(64, 28);
    txt_->set_images(lumo_art::tab_face(QStringLiteral("TXT 关"), face, false),
                     lumo_art::tab_face(QStringLiteral("TXT 开"), face, true));
    txt_->setObjectName(QStringLiteral("txt_button"));
    txt_->move(16, 6);
    text_->setObjectName(QStringLiteral("subtitle_text"));
    text_->setGeometry(16, 40, 278, 70);
    text_->setPlaceholderText(QStringLiteral("字幕内容 (最多80字)"));
    label(this, "字体", 120);
    fonts_->setObjectName(QStringLiteral("font_list"));
    fonts_->setGeometry(80, 120, 214, 26);
    for (const char* family : kDefaultFamilies) {
        // Stops at the first family the list accepts. If none is accepted, the list keeps its own
        // selection.
        if (fonts_->select_family(QString::fromUtf8(family)))
            break;
    }
    label(this, "字号", 154);
    sizes_->setGeometry(80, 154, 80, 26);
    for (int size = kSmallestSize; size <= kLargestSize; size += kSizeStep)
        sizes_->addItem(QString::number(size));
    sizes_->setCurrentText(QString::number(kDefaultSize));
    label(this, "位置", 188);
    places_->setGeometry(80, 188, 80, 26);
    places_->addItems({QStringLiteral("顶部"), QStringLiteral("中部"), QStringLiteral("底部")});
    // Item order must follow COsdPlace, because choice() casts the index straight to it.
    places_->setCurrentIndex(2);
    label(this, "滚动", 222);
    scrolls_->setGeometry(80, 222, 80, 26);
    scrolls_->addItems({QStringLiteral("向左"), QStringLiteral("静止"), QStringLiteral("向右")});
    // Index 1 is the static entry. The order must follow COsdScroll for the same reason.
    scrolls_->setCurrentIndex(1);
    text_colour_button_->setText(QStringLiteral("文字颜色"));
    back_colour_button_->setText(QStringLiteral("背景颜色"));
    text_colour_button_->setObjectName(QStringLiteral("text_colour"));
    back_colour_button_->setObjectName(QStringLiteral("back_colour"));
    text_colour_button_->move(16, 262);
    back_colour_button_->move(164, 262);
    paint_colour_button(text_colour_button_, text_colour_);
    paint_colour_button(back_colour_button_, back_colour_);

    // Only this button sends, so the other controls take effect at its next press.
    connect(txt_, &CZButtonEx::clicked, this, &CTxtDlg::apply);
    connect(text_, &QPlainTextEdit::textChanged, this, &CTxtDlg::limit_text);
    connect(text_colour_button_, &CZButtonEx::clicked, this,
            [this] { choose_colour(text_colour_, text_colour_button_); });
    connect(back_colour_button_, &CZButtonEx::clicked, this,
            [this] { choose_colour(back_colour_, back_colour_button_); });
}

void CTxtDlg::limit_text() {
    const QString text = text_->toPlainText();
    // Counted in characters as the presenter sees them (a pair of surrogates is one).
    if (text.toUcs4().size() <= kMaxCharacters)
        return;
    const QList<uint> kept = text.toUcs4().mid(0, kMaxCharacters);
    // Blocks textChanged so setting the trimmed text does not call this method again.
    const QSignalBlocker quiet(text_);
    text_->setPlainText(
        QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()));
    // Putting the text back would otherwise leave the cursor at the start.
    text_->moveCursor(QTextCursor::End);
}

void CTxtDlg::paint_colour_button(CZButtonEx* button, const QColor& colour) {
    // The caption in black or white, as reads best on the colour.
    button->set_images(lumo_caption_face(button->text(), kColourButton, colour,
                                         colour.lightness() > 128 ? Qt::black : Qt::white));
}

void CTxtDlg::choose_colour(QColor& colour, CZButtonEx* button) {
    const QColor chosen = QColorDialog::getColor(colour, this);
    // An invalid colour means the dialog was cancelled, so the colour and button stay as they
    // were.
    if (!chosen.isValid())
        return;
    colour = chosen;
    paint_colour_button(button, colour);
}

void CTxtDlg::set_text_colour(const QColor& colour) {
    text_colour_ = colour;
    paint_colour_button(text_colour_button_, colour);
}

void CTxtDlg::set_back_colour(const QColor& colour) {
    back_colour_ = colour;
    paint_colour_button(back_colour_button_, colour);
}

COsdChoice CTxtDlg::choice() const {
    COsdChoice c;
    c.font = fonts_->family().toStdString();
    c.text_rgb[0] = static_cast<uint8_t>(text_colour_.red());
    c.text_rgb[1] = static_cast<uint8_t>(text_colour_.green());
    c.text_rgb[2] = static_cast<uint8_t>(text_colour_.blue());
    c.back_rgb[0] = static_cast<uint8_t>(back_colour_.red());
    c.back_rgb[1] = static_cast<uint8_t>(back_colour_.green());
    c.back_rgb[2] = static_cast<uint8_t>(back_colour_.blue());
    // The size is parsed from the chosen entry's text, for example "24" gives 24.
    c.size = sizes_->currentText().toInt();
    c.place = static_cast<COsdPlace>(places_->currentIndex());
    c.scroll = static_cast<COsdScroll>(scrolls_->currentIndex());
    // Converted to UTF-8 for the record.
    c.text = text_->toPlainText().toStdString();
    return c;
}

bool CTxtDlg::apply() {
    // With the camera closed nothing is sent, whatever the button shows.
    if (!camera_.is_open())
        return false;
    // The button's checked state picks the full record of the current choices or the off record.
    const tLUMO_UI_OSD record = txt_->check() ? lumo_osd_record(choice()) : lumo_osd_off_record();
    // A negative result from the bridge counts as refused.
    return bridge_.send_record(LUMO_UI_OSD, record) >= 0;
}

void CTxtDlg::turn_off() {
    // Unchecking first makes apply() send the off record. With the camera closed, the button still
    // ends up off.
    txt_->set_check(false);
    apply();
}
