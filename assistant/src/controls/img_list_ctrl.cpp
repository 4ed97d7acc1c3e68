/*
 * Implements the icon-view picture list and the two image helpers it draws with. Each item keeps
 * its file path, id, data string, mark flag, selection flag and a fitted picture in its own data
 * roles. load_picture reads the file and stores the fitted picture; redraw combines that stored
 * picture with the current overlays into the item's icon. set_mark and set_selected change only a
 * flag and call redraw, so the file is read again only by add_item and set_picture_size. Qt's own
 * selection is switched off, and clicks are passed on as item_clicked with the row.
 */
#include "controls/img_list_ctrl.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include "ui/art.h"

namespace {

// Each item field has its own role past Qt::UserRole, so none collides with the text and icon
// roles QListWidgetItem uses itself. kFittedRole holds the fitted QImage without overlays; redraw
// always starts from it.
constexpr int kFileRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;
constexpr int kMarkRole = Qt::UserRole + 3;
constexpr int kSelectedRole = Qt::UserRole + 4;
constexpr int kFittedRole = Qt::UserRole + 5;
// Side of the selection badge; the mark triangle's legs are this plus 6, that is 24 pixels.
constexpr int kOverlaySize = 18;

// The mark: a lit corner triangle with a star dot, top-left.
void draw_mark(QPainter& painter) {
    // Triangle with corners (0,0), (24,0) and (0,24). The white dot at (7,7) with radius 3 lies
    // inside it.
    QPainterPath corner;
    corner.moveTo(0, 0);
    corner.lineTo(kOverlaySize + 6, 0);
    corner.lineTo(0, kOverlaySize + 6);
    corner.closeSubpath();
    painter.fillPath(corner, lumo_art::kAccent);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(7, 7), 3, 3);
}

// The selection: a frame round the picture and a round tick badge, bottom-right.
void draw_selection(QPainter& painter, QSize size) {
    // A 2-pixel pen centred on a rectangle inset by 1 puts the frame's outer edge on the picture
    // border. For 110 x 73 the rectangle is (1, 1, 108, 71).
    painter.setPen(QPen(lumo_art::kAccent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(1, 1, size.width() - 2, size.height() - 2));
    // For 110 x 73 the badge is the 18 x 18 square at (90, 53), 2 pixels in from the right and
    // bottom edges.
    const QRectF badge(size.width() - kOverlaySize - 2, size.height() - kOverlaySize - 2,
                       kOverlaySize, kOverlaySize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lumo_art::kAccent);
    painter.drawEllipse(badge);
    QPainterPath tick;
    // The tick's points are fractions of the badge, so they follow kOverlaySize if it changes.
    tick.moveTo(badge.left() + badge.width() * 0.25, badge.top() + badge.height() * 0.52);
    tick.lineTo(badge.left() + badge.width() * 0.44, badge.top() + badge.height() * 0.7);
    tick.lineTo(badge.left() + badge.width() * 0.76, badge.top() + badge.height() * 0.32);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
}

}  // namespace

// The result always has exactly `size`. The background fill shows where the scaled source leaves
// space. Example: a 200 x 100 source in 110 x 73 scales to 110 x 55 and is drawn at (0, 9),
// leaving 9 rows of background above and below.
QImage lumo_controls::fitted_picture(const QImage& source, QSize size) {
    if (source.isNull())
        return QImage();
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(CImgListCtrl::kPictureBackground);
    const QImage fitted = source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&picture);
    painter.drawImage((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2,
                      fitted);
    return picture;
}

QImage lumo_controls::with_overlays(const QImage& fitted, bool marked, bool selected) {
    // Works on a copy, so the fitted picture stored in the item stays free of overlays. A null
    // fitted picture, from a missing file, comes back null without any painting.
    QImage picture = fitted.copy();
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (marked)
        draw_mark(painter);
    // The selection is drawn after the mark, so its frame lies over the mark's corner.
    if (selected)
        draw_selection(painter, picture.size());
    return picture;
}

// Static icon mode on a wrapping grid that is laid out again on resize (Adjust). NoSelection and
// NoFocus stop Qt from drawing its own highlight; the only selection shown is the kSelectedRole
// overlay that the owner sets.
CImgListCtrl::CImgListCtrl(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // The icon size equals picture_size_, so fitted pictures are shown without further scaling.
    // The default is 110 x 73 on a 122 x 100 cell.
    setIconSize(picture_size_);
    set_spacing(QSize(122, 100));
    setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; }")
                      .arg(lumo_art::kBackground.name(), lumo_art::kText.name()));
    // itemClicked still fires under NoSelection; row(item) turns the item into its index.
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit item_clicked(row(item)); });
}

// Every item is fitted again from its file, because the stored fitted pictures have the old size.
void CImgListCtrl::set_picture_size(QSize size) {
    picture_size_ = size;
    setIconSize(size);
    for (int i = 0; i < count(); ++i)
        load_picture(i);
}

// The cell is the grid size, not QListView's spacing between items.
void CImgListCtrl::set_spacing(QSize cell) {
    setGridSize(cell);
}

int CImgListCtrl::add_item(const QString& picture_file, const QString& name, int id,
                           const QString& data) {
    // The name is cut to kNameLimit (64) characters before it becomes the item text, so item_name
    // returns the cut text.
    auto* entry = new QListWidgetItem(name.left(kNameLimit));
    entry->setData(kFileRole, picture_file);
    entry->setData(kIdRole, id);
    entry->setData(kDataRole, data);
    // Both flags start false. addItem appends, so count() - 1 is the new item's row for
    // load_picture and for the return value.
    entry->setData(kMarkRole, false);
    entry->setData(kSelectedRole, false);
    entry->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    addItem(entry);
    load_picture(count() - 1);
    return count() - 1;
}

void CImgListCtrl::set_selected(int index, bool selected) {
    // An out-of-range index gets a null item, and nothing changes.
    if (QListWidgetItem* entry = item(index)) {
        entry->setData(kSelectedRole, selected);
        redraw(index);
    }
}

bool CImgListCtrl::is_selected(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry && entry->data(kSelectedRole).toBool();
}

void CImgListCtrl::set_mark(int index, bool marked) {
    if (QListWidgetItem* entry = item(index)) {
        entry->setData(kMarkRole, marked);
        redraw(index);
    }
}

bool CImgListCtrl::is_marked(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry && entry->data(kMarkRole).toBool();
}

QString CImgListCtrl::item_name(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? entry->text() : QString();
}

int CImgListCtrl::item_id(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? entry->data(kIdRole).toInt() : -1;
}

QString CImgListCtrl::item_data(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? entry->data(kDataRole).toString() : QString();
}

QImage CImgListCtrl::item_picture(int index) const {
    const QListWidgetItem* entry = item(index);
    // The icon is rendered at picture_size_, so the image returned includes the mark and selection
    // overlays.
    if (entry == nullptr || entry->icon().isNull())
        return QImage();
    return entry->icon().pixmap(picture_size_).toImage();
}

// Reads the item's file once and keeps it fitted to the picture size.
void CImgListCtrl::load_picture(int index) {
    // Only add_item and set_picture_size call this, each with an existing row, so entry is used
    // without a check.
    QListWidgetItem* entry = item(index);
    const QString file = entry->data(kFileRole).toString();
    // A missing file gives a null source. An existing file that QImage cannot read also gives a
    // null image. Either way the fitted picture is null.
    const QImage source = QFileInfo::exists(file) ? QImage(file) : QImage();
    entry->setData(kFittedRole, lumo_controls::fitted_picture(source, picture_size_));
    redraw(index);
}

// Draws the item's picture with its current overlays.
void CImgListCtrl::redraw(int index) {
    QListWidgetItem* entry = item(index);
    // kFittedRole is always set by load_picture before the first redraw of an item.
    const QImage picture = lumo_controls::with_overlays(entry->data(kFittedRole).value<QImage>(),
                                                        entry->data(kMarkRole).toBool(),
                                                        entry->data(kSelectedRole).toBool());
    // A null picture clears the icon, and the item shows only its name.
    entry->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
}
