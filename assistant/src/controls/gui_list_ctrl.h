// CSCGUIListCtrl: the report list of the music and recordings panels, drawn by its own
// delegate on the dark background.
//
// Each item has one text per column (a text may hold two lines separated by "\n"), a data
// string (the item's file path), a check flag drawn as a check image at the left of column 0
// and an optional marker picture beside it (the music panel's "playing" marker). Signals, with
// the item's index: item_double_clicked on a double-click on an item, check_toggled after a
// click inside an item's check image flipped its flag. A right click on an item selects it and
// pops up the context menu set with set_context_menu (its actions go to whoever connected
// them); a right click on the empty part shows nothing. UI thread.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QTreeWidget>

class QMenu;

class CSCGUIListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // Size of the check image, square.
    static constexpr int kCheckSize = 14;
    // Space left of the check image.
    static constexpr int kCheckIndent = 4;

    explicit CSCGUIListCtrl(QWidget* parent = nullptr);
    ~CSCGUIListCtrl() override;

    // Adds a column at `column` with its header, width and text alignment.
    void insert_column(int column, const QString& title, int width,
                       Qt::Alignment alignment = Qt::AlignLeft);
    // Inserts an item with column 0's text and its data string; returns its index (an index
    // past the end appends).
    int insert_item(int index, const QString& text, const QString& data = QString());
    void set_item_text(int index, int column, const QString& text);
    QString item_text(int index, int column) const;
    QString item_data(int index) const;
    void set_item_data(int index, const QString& data);
    bool check(int index) const;
    void set_check(int index, bool checked);
    // Sets or clears (null picture) the marker of one item; clear_markers clears all.
    void set_marker(int index, const QPixmap& marker);
    bool has_marker(int index) const;
    void clear_markers();
    void delete_item(int index);
    void delete_all();
    int count() const { return topLevelItemCount(); }
    int row_height() const { return row_height_; }
    void set_row_height(int height);
    // The menu popped up by a right click on an item; not owned.
    void set_context_menu(QMenu* menu) { menu_ = menu; }
    void set_colours(const QColor& text, const QColor& background, const QColor& selection);
    // Where the check image of an item is drawn, in viewport coordinates.
    QRect check_rect(int index) const;

signals:
    void item_double_clicked(int index);
    void check_toggled(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Delegate;
    friend class Delegate;

    QTreeWidgetItem* item(int index) const { return topLevelItem(index); }

    Delegate* delegate_;
    QMenu* menu_ = nullptr;
    int row_height_ = 36;
};
