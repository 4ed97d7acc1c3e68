/*
 * Fills the combo box with installed font families and draws each row of the open list through a
 * delegate. The delegate calls the static draw_entry, which both paints and picks each row's face
 * through entry_font. fill re-reads the families and restores the previous selection by its text.
 */
#include "controls/font_preview_combo.h"

#include <QFontDatabase>
#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/art.h"

namespace {

constexpr int kEntryHeight = 26;
constexpr int kEntryPixelSize = 15;
constexpr int kPadding = 6;

// Draws each entry of the open list in its own face.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        // Hover is highlighted like selection.
        const bool selected = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        painter->fillRect(option.rect, selected ? QColor(56, 56, 62) : lumo_art::kBackground);
        CFontPreviewCombo::draw_entry(*painter, option.rect, index.data().toString(),
                                      lumo_art::kText);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Rows keep the default width but take a fixed height.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kEntryHeight);
    }
};

}  // namespace

CFontPreviewCombo::CFontPreviewCombo(QWidget* parent) : QComboBox(parent) {
    // The delegate is parented to the combo box and goes with it.
    setItemDelegate(new EntryDelegate(this));
    setMaxVisibleItems(12);
    fill();
}

void CFontPreviewCombo::fill() {
    // Read before clear() so the same family can be selected again after the refill.
    const QString current = currentText();
    QStringList families;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isScalable(family) && !QFontDatabase::isPrivateFamily(family))
            families << family;
    }
    // Names are sorted without regard to case.
    families.sort(Qt::CaseInsensitive);
    families.removeDuplicates();
    clear();
    addItems(families);
    select_family(current);
}

bool CFontPreviewCombo::select_family(const QString& family) {
    // MatchFixedString compares without regard to case, so "arial" selects "Arial".
    const int index = findText(family, Qt::MatchFixedString);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

QFont CFontPreviewCombo::entry_font(const QString& family, int pixel_size) {
    QFont font(family);
    font.setPixelSize(pixel_size);
    // Only this family: a missing glyph shows as missing instead of in another face.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// "<family>  abcdeABCDE", all in the family's face, elided to the area.
void CFontPreviewCombo::draw_entry(QPainter& painter, const QRect& area, const QString& family,
                                   const QColor& text) {
    painter.setFont(entry_font(family, kEntryPixelSize));
    painter.setPen(text);
    const QRect inner = area.adjusted(kPadding, 0, -kPadding, 0);
    // Elided at the right, so a long family name cuts off the sample first.
    const QString shown = painter.fontMetrics().elidedText(family + QStringLiteral("  ") + kSample,
                                                           Qt::ElideRight, inner.width());
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
