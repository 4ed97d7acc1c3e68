/*
 * Shows voice effects as a grid of buttons, kColumns to a row, and sends the path of a clicked
 * effect to the service as LUMO_UI_VOICE_EFFECTS. Buttons carry a one-based column, which click
 * turns back into the effect index. Global hot keys for the digits 1 to 9, on the main row and the
 * keypad, press the first nine effects. Closing the window deletes it.
 */
#include "panels/audio_effect_wnd.h"

#include <X11/keysym.h>

#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>
#include <cstdio>

#include "app/trace.h"
#include "bridge/service_bridge.h"
#include "controls/button_ex.h"
#include "controls/z_button_ex.h"
#include "panels/panel_style.h"
#include "ui/art.h"
#include "ui/hot_keys.h"

namespace {
constexpr int kMaxNameCharacters = 50;
constexpr int kKeyedRows = 3;
constexpr int kVisibleRows = 3;
}  // namespace

CAudioEffectWnd::CAudioEffectWnd(CServiceBridge& bridge, QWidget* parent, const char* display_name)
    : CLUMODlg(parent, Qt::Tool | Qt::FramelessWindowHint),
      bridge_(bridge),
      grid_(new QTableWidget(0, kColumns, this)),
      close_(new CZButtonEx(this)),
      hot_keys_(std::make_unique<CGlobalHotKeys>(display_name)) {
    setObjectName(QStringLiteral("voice_effects_window"));
    setWindowTitle(QStringLiteral("音效"));
    setAttribute(Qt::WA_DeleteOnClose);
    lumo_panel_style(*this);
    const int side = kColumns * kCellSize + 2;
    // The grid is kColumns cells wide and shows kVisibleRows rows; further rows scroll vertically,
    // never horizontally.
    setFixedSize(side + 20, kVisibleRows * kCellSize + 50);
    grid_->setGeometry(10, 36, side + 2, kVisibleRows * kCellSize + 4);
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setDefaultSectionSize(kCellSize);
    grid_->verticalHeader()->setDefaultSectionSize(kCellSize);
    grid_->setShowGrid(false);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    close_->set_images(
        lumo_art::button_face(lumo_art::Glyph::close, QString(), QSize(24, 24), false));
    close_->setText(QStringLiteral("X"));
    close_->setObjectName(QStringLiteral("voice_effects_close"));
    close_->move(width() - 30, 6);
    connect(close_, &CZButtonEx::clicked, this, &QWidget::close);
    for (int d = 1; d <= 9; ++d) {
        // Each digit gets two ids, one per base, and on_hot_key maps both back to the same digit.
        hot_keys_->add(XK_0 + d, kDigitKeys + d);
        hot_keys_->add(XK_KP_0 + d, kKeypadKeys + d);
    }
    connect(hot_keys_.get(), &CGlobalHotKeys::activated, this, &CAudioEffectWnd::on_hot_key);
}

CAudioEffectWnd::~CAudioEffectWnd() = default;

int CAudioEffectWnd::hot_key_count() const {
    return hot_keys_->count();
}

void CAudioEffectWnd::set_effects(const std::vector<CVoiceEffect>& effects) {
    // Indexes restart at 0 after the grid is emptied, so captions and hot keys refer to the new
    // list.
    effects_.clear();
    grid_->clearContents();
    grid_->setRowCount(0);
    add_effects(effects);
}

void CAudioEffectWnd::add_effects(const std::vector<CVoiceEffect>& effects) {
    for (const CVoiceEffect& effect : effects) {
        effects_.push_back(effect);
        add_button(static_cast<int>(effects_.size()) - 1);
    }
}

void CAudioEffectWnd::add_button(int index) {
    const int row = index / kColumns;
    const int column = index % kColumns;
    // Effect i sits in row i / kColumns, column i % kColumns; the grid gains a row when an index
    // is the first in its row.
    if (grid_->rowCount() <= row)
        grid_->setRowCount(row + 1);
    const QString name = QString::fromStdString(effects_[index].name).left(kMaxNameCharacters);
    // Only the first kKeyedRows rows get a second line with index + 1, the number a digit hot key
    // uses.
    const QString caption =
        row < kKeyedRows ? QStringLiteral("%1\n%2").arg(name).arg(index + 1) : name;
    auto* button = new CButtonEx(row, column + 1, effects_[index].path);
    button->set_images(lumo_art::tab_face(caption, QSize(kCellSize, kCellSize), false));
    button->setText(caption);
    button->setObjectName(QStringLiteral("voice_effect_%1").arg(index));
    connect(button, &CButtonEx::cell_clicked, this, &CAudioEffectWnd::click);
    grid_->setCellWidget(row, column, button);
}

QString CAudioEffectWnd::caption(int index) const {
    CButtonEx* b = button(index);
    // qobject_cast gives null when the cell is empty or holds another widget, and the caption is
    // then an empty string.
    return b != nullptr ? b->text() : QString();
}

CButtonEx* CAudioEffectWnd::button(int index) const {
    return qobject_cast<CButtonEx*>(grid_->cellWidget(index / kColumns, index % kColumns));
}

bool CAudioEffectWnd::click(int row, int column) {
    lumo_trace("click : %d, %d\n", row, column);
    // Columns arrive one-based, so row 0, column 1 is index 0. Out-of-range cells and effects with
    // an empty path are ignored and return false.
    const int index = row * kColumns + column - 1;
    if (column < 1 || column > kColumns || index < 0 || index >= count() ||
        effects_[index].path.empty())
        return false;
    tLUMO_UI_VOICE_EFFECTS record{};
    // snprintf cuts a path too long for the record's buffer and always ends it with a NUL.
    std::snprintf(record.path, sizeof record.path, "%s", effects_[index].path.c_str());
    return bridge_.send_record(LUMO_UI_VOICE_EFFECTS, record) >= 0;
}

void CAudioEffectWnd::on_hot_key(int id) {
    // Ids above kKeypadKeys count as keypad keys. Digit d presses index d - 1; for example, 1
    // gives row 0, column 1.
    const int digit = id > kKeypadKeys ? id - kKeypadKeys : id - kDigitKeys;
    if (digit < 1 || digit > 9)
        return;
    click((digit - 1) / kColumns, (digit - 1) % kColumns + 1);
}

void CAudioEffectWnd::show_centred(QWidget* over) {
    // With no widget given, the window keeps its current place.
    if (over != nullptr) {
        const QPoint centre = over->mapToGlobal(over->rect().center());
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    show();
    raise();
}
