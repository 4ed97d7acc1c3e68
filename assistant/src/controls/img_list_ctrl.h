// CImgListCtrl: the picture list of the background and special-effect panels (an icon view).
//
// Each item has a picture file, a name (at most 64 characters), an id and a data string. Its
// picture is the file scaled to fit the cell (110 x 73 by default) keeping its aspect ratio,
// centred on RGB(44, 45, 50), with the mark overlay at the top-left when the item is marked
// and the selection overlay at the bottom-right when it is selected. An item whose file does
// not exist has no picture. The file is read once, when the item is added (and again when the
// picture size changes); selecting and marking redraw from memory. The list itself selects nothing:
// a click emits item_clicked(index) and the owner calls set_selected. UI thread.
#pragma once

#include <QImage>
#include <QListWidget>

class CImgListCtrl : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kNameLimit = 64;
    static inline const QColor kPictureBackground{44, 45, 50};

    explicit CImgListCtrl(QWidget* parent = nullptr);

    // Size of an item's picture and of its cell (picture plus name).
    void set_picture_size(QSize size);
    void set_spacing(QSize cell);
    QSize picture_size() const { return picture_size_; }

    // Adds an item; returns its index.
    int add_item(const QString& picture_file, const QString& name, int id,
                 const QString& data = QString());
    void set_selected(int index, bool selected);
    bool is_selected(int index) const;
    void set_mark(int index, bool marked);
    bool is_marked(int index) const;

    QString item_name(int index) const;
    int item_id(int index) const;
    QString item_data(int index) const;
    // The item's drawn picture (null when its file does not exist).
    QImage item_picture(int index) const;

signals:
    void item_clicked(int index);

private:
    void load_picture(int index);
    void redraw(int index);

    QSize picture_size_{110, 73};
};

namespace lumo_controls {
// `source` fitted into `size` keeping its aspect ratio, centred on the picture background; a
// null source gives a null picture.
QImage fitted_picture(const QImage& source, QSize size);
// A copy of a fitted picture with the mark (top-left) and the selection (bottom-right).
QImage with_overlays(const QImage& fitted, bool marked, bool selected);
}  // namespace lumo_controls
