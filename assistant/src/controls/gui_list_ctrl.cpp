/*
 * Shows a flat list with columns, each row a top-level item, and keeps all per-row state in custom
 * roles of column 0. The state is a data string, a check flag and a marker picture. A private
 * delegate paints every cell from those roles and from the colours set_colours stores in it. A
 * left press toggles the check when it falls in check_rect, which uses the same check_rect_in the
 * delegate draws with. Methods that take a row index do nothing, or return an empty value, for an
 * index with no row.
 */
#include "controls/gui_list_ctrl.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <algorithm>

#include "ui/art.h"

namespace {

// These roles are set on column 0 only; cells of other columns carry just their text.
constexpr int kDataRole = Qt::UserRole;
constexpr int kCheckRole = Qt::UserRole + 1;
constexpr int kMarkerRole = Qt::UserRole + 2;
constexpr int kCellPadding = 6;

// The check image: an empty rounded box, or a lit box with a tick.
QPixmap check_image(bool checked) {
    const int size = CSCGUIListCtrl::kCheckSize;
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset half a pixel so the one-pixel pen falls on whole pixels.
    const QRectF box(0.5, 0.5, size - 1, size - 1);
    painter.setPen(QPen(checked ? lumo_art::kAccent : lumo_art::kText, 1));
    painter.setBrush(checked ? lumo_art::kAccent : Qt::transparent);
    painter.drawRoundedRect(box, 3, 3);
    if (checked) {
        QPainterPath tick;
        // The tick's points are fractions of the size, so it scales with kCheckSize.
        tick.moveTo(size * 0.22, size * 0.52);
        tick.lineTo(size * 0.42, size * 0.72);
        tick.lineTo(size * 0.78, size * 0.3);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    return picture;
}

}  // namespace

// Draws one cell: the row's background, in column 0 the check image, the marker (after the check
// image, or before the text of column 1 when column 0 has no room), then the text in one or two
// lines.
class CSCGUIListCtrl::Delegate : public QStyledItemDelegate {
public:
    // Both check images are drawn once here and reused for every row.
    explicit Delegate(CSCGUIListCtrl* list)
        : QStyledItemDelegate(list),
          list_(list),
          checked_(check_image(true)),
          unchecked_(check_image(false)) {}

    // These colours are written directly by CSCGUIListCtrl::set_colours.
    QColor text{lumo_art::kText};
    QColor background{lumo_art::kBackground};
    QColor selection{56, 56, 62};

    // Used for painting and by check_rect for hit testing, so the drawn box and the clickable box
    // are the same.
    static QRect check_rect_in(const QRect& cell) {
        return QRect(cell.left() + kCheckIndent, cell.top() + (cell.height() - kCheckSize) / 2,
                     kCheckSize, kCheckSize);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? selection : background);
        QRect text_area = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
        if (index.column() == 0) {
            const QRect check = check_rect_in(option.rect);
            painter->drawPixmap(check, index.data(kCheckRole).toBool() ? checked_ : unchecked_);
            // In column 0 the text starts after the check image.
            text_area.setLeft(check.right() + kCellPadding);
        }
        // The marker is read from column 0 whatever column is being painted, so the paint of
        // column 1 can draw it too.
        const QPixmap marker = index.siblingAtColumn(0).data(kMarkerRole).value<QPixmap>();
        // Column 0 and column 1 compute the same marker_column, so the marker is drawn in one cell
        // only.
        if (!marker.isNull() && index.column() == marker_column(marker.width())) {
            const QRect place(text_area.left(),
                              option.rect.top() + (option.rect.height() - marker.height()) / 2,
                              marker.width(), marker.height());
            painter->drawPixmap(place, marker);
            text_area.setLeft(place.right() + kCellPadding);
        }
        draw_lines(painter, text_area, index);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), list_->row_height());
    }

private:
    // The marker goes after the check image when it fits in column 0, else before the text of
    // column 1 (a narrow column 0 that holds only the check image).
    int marker_column(int marker_width) const {
        // The room is column 0's width less the check indent, the check image and two paddings (12
        // pixels); a list with a single column always uses column 0, even when the marker does not
        // fit.
        const int room = list_->columnWidth(0) - kCheckIndent - kCheckSize - 2 * kCellPadding;
        return room >= marker_width || list_->columnCount() < 2 ? 0 : 1;
    }

    // One line centred, or two lines in the upper and lower half of the cell.
    void draw_lines(QPainter* painter, const QRect& area, const QModelIndex& index) const {
        // Only the first two lines are drawn; a third and later lines are dropped.
        const QStringList lines = index.data(Qt::DisplayRole).toString().split('\n');
        // Only the horizontal part of the alignment is used; text is always centred vertically.
        const Qt::Alignment horizontal =
            Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
        painter->setPen(text);
        const int line_count = std::min<int>(lines.size(), 2);
        // Example: an area 40 pixels high with two lines gives two lines of 20 pixels; split
        // always returns at least one entry, so the division never is by zero.
        const int line_height = area.height() / line_count;
        for (int i = 0; i < line_count; ++i) {
            const QRect line(area.left(), area.top() + i * line_height, area.width(), line_height);
            const QString shown =
                painter->fontMetrics().elidedText(lines[i], Qt::ElideRight, line.width());
            painter->drawText(line, horizontal | Qt::AlignVCenter, shown);
        }
    }

    CSCGUIListCtrl* list_;
    QPixmap checked_;
    QPixmap unchecked_;
};

CSCGUIListCtrl::CSCGUIListCtrl(QWidget* parent)
    : QTreeWidget(parent), delegate_(new Delegate(this)) {
    setItemDelegate(delegate_);
    // The list starts without columns; insert_column adds them.
    setColumnCount(0);
    setRootIsDecorated(false);
    // Uniform rows are why set_row_height must force a new layout.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without stretching, every column keeps the width insert_column set.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // Pushes the delegate's starting colours into the style sheet as well, so header and empty
    // area match the rows.
    set_colours(delegate_->text, delegate_->background, delegate_->selection);
}

CSCGUIListCtrl::~CSCGUIListCtrl() = default;

void CSCGUIListCtrl::insert_column(int column, const QString& title, int width,
                                   Qt::Alignment alignment) {
    // setHeaderLabels replaces every column, so titles, widths and alignments are saved and
    // rewritten with the new one inserted. Example: A (100) and B (80), then insert_column(1, "C",
    // 50) gives A 100, C 50, B 80.
    QStringList titles;
    for (int i = 0; i < columnCount(); ++i)
        titles << headerItem()->text(i);
    // An out-of-range column is clamped: a negative one inserts first, a large one appends.
    column = std::clamp(column, 0, static_cast<int>(titles.size()));
    titles.insert(column, title);
    QList<int> widths;
    for (int i = 0; i < columnCount(); ++i)
        widths << columnWidth(i);
    widths.insert(column, width);
    QList<Qt::Alignment> alignments;
    for (int i = 0; i < columnCount(); ++i)
        alignments << Qt::Alignment(headerItem()->textAlignment(i));
    alignments.insert(column, alignment);
    setColumnCount(static_cast<int>(titles.size()));
    setHeaderLabels(titles);
    for (int i = 0; i < columnCount(); ++i) {
        setColumnWidth(i, widths[i]);
        // Header titles are always centred vertically.
        headerItem()->setTextAlignment(i, alignments[i] | Qt::AlignVCenter);
    }
}

int CSCGUIListCtrl::insert_item(int index, const QString& text, const QString& data) {
    // A new row starts unchecked and copies each column's header alignment as it is now; later
    // columns do not change existing rows.
    auto* row = new QTreeWidgetItem;
    row->setText(0, text);
    row->setData(0, kDataRole, data);
    row->setData(0, kCheckRole, false);
    for (int i = 0; i < columnCount(); ++i)
        row->setTextAlignment(i, Qt::Alignment(headerItem()->textAlignment(i)));
    // Clamped, so the returned index is where the row really went.
    index = std::clamp(index, 0, count());
    insertTopLevelItem(index, row);
    return index;
}

void CSCGUIListCtrl::set_item_text(int index, int column, const QString& text) {
    if (QTreeWidgetItem* row = item(index))
        row->setText(column, text);
}

QString CSCGUIListCtrl::item_text(int index, int column) const {
    const QTreeWidgetItem* row = item(index);
    return row ? row->text(column) : QString();
}

QString CSCGUIListCtrl::item_data(int index) const {
    const QTreeWidgetItem* row = item(index);
    return row ? row->data(0, kDataRole).toString() : QString();
}

void CSCGUIListCtrl::set_item_data(int index, const QString& data) {
    if (QTreeWidgetItem* row = item(index))
        row->setData(0, kDataRole, data);
}

bool CSCGUIListCtrl::check(int index) const {
    const QTreeWidgetItem* row = item(index);
    return row && row->data(0, kCheckRole).toBool();
}

void CSCGUIListCtrl::set_check(int index, bool checked) {
    if (QTreeWidgetItem* row = item(index))
        row->setData(0, kCheckRole, checked);
}

void CSCGUIListCtrl::set_marker(int index, const QPixmap& marker) {
    QTreeWidgetItem* row = item(index);
    if (row == nullptr)
        return;
    // A null marker stores an empty QVariant, so has_marker then answers false.
    row->setData(0, kMarkerRole, marker.isNull() ? QVariant() : QVariant::fromValue(marker));
    // The marker may be drawn in column 1, which the change of column 0 does not repaint.
    viewport()->update(visualItemRect(row));
}

bool CSCGUIListCtrl::has_marker(int index) const {
    const QTreeWidgetItem* row = item(index);
    return row && row->data(0, kMarkerRole).isValid();
}

void CSCGUIListCtrl::clear_markers() {
    for (int i = 0; i < count(); ++i)
        set_marker(i, QPixmap());
}

void CSCGUIListCtrl::delete_item(int index) {
    // takeTopLevelItem gives null for an index with no row, and deleting null does nothing; the
    // selection is cleared either way.
    delete takeTopLevelItem(index);
    clearSelection();
}

void CSCGUIListCtrl::delete_all() {
    // Removes every row but keeps the columns and their header.
    clear();
}

void CSCGUIListCtrl::set_row_height(int height) {
    // At least 1 pixel.
    row_height_ = std::max(1, height);
    // Uniform rows keep the first row's height: make the view ask again.
    doItemsLayout();
}

void CSCGUIListCtrl::set_colours(const QColor& text, const QColor& background,
                                 const QColor& selection) {
    delegate_->text = text;
    delegate_->background = background;
    delegate_->selection = selection;
    // The style sheet colours the view's background and header; the cells are painted by the
    // delegate.
    setStyleSheet(QStringLiteral("QTreeView { background: %1; color: %2; }"
                                 "QHeaderView::section { background: %1; color: %2;"
                                 " border: none; padding-left: 6px; }")
                      .arg(background.name(), text.name()));
    viewport()->update();
}

QRect CSCGUIListCtrl::check_rect(int index) const {
    const QTreeWidgetItem* row = item(index);
    if (row == nullptr)
        return QRect();
    return Delegate::check_rect_in(visualRect(indexFromItem(row, 0)));
}

void CSCGUIListCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // A right press on a row makes it current and opens the menu when one is set; a right press on
    // empty space is swallowed.
    if (event->button() == Qt::RightButton) {
        if (!index.isValid())
            return;
        setCurrentIndex(index);
        if (menu_ != nullptr)
            menu_->popup(event->globalPosition().toPoint());
        return;
    }
    // The base class handles selection first, so a press on the check box both selects the row and
    // toggles its check.
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid() &&
        check_rect(index.row()).contains(point)) {
        set_check(index.row(), !check(index.row()));
        emit check_toggled(index.row());
    }
}

void CSCGUIListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Emitted before QTreeWidget handles the double click.
    if (event->button() == Qt::LeftButton && index.isValid())
        emit item_double_clicked(index.row());
    QTreeWidget::mouseDoubleClickEvent(event);
}
