// CBitmapSlider: a slider drawn with QPainter (or from a channel and a thumb picture).
//
// Positions run from the minimum at the left (horizontal) or at the TOP (vertical) to the
// maximum at the right or bottom; a caller that wants "up = more" converts (value = max - pos).
// Signals: moving(pos) on every change of position while the thumb is held (a press off the
// thumb jumps it there and counts as such a change), moved(pos) once when the button is
// released and after every key (Page Up/Down by the page size, Home/End to the ends,
// Left/Up -1, Right/Down +1). The mouse wheel does nothing. set_pos() emits nothing.
// UI thread.
#pragma once

#include <QPixmap>
#include <QWidget>

class CBitmapSlider : public QWidget {
    Q_OBJECT
public:
    explicit CBitmapSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    // Pictures for the channel (stretched along the slider) and the thumb; without them the
    // slider draws its own. The thumb picture sets the thumb size.
    void set_images(const QPixmap& channel, const QPixmap& thumb);
    // The thumb's size when no thumb picture is set (default 12 x 12).
    void set_thumb_size(QSize size);
    void set_range(int minimum, int maximum);
    // Clamps to the range; emits nothing.
    void set_pos(int pos);
    void set_page_size(int page_size);
    // Room at the start and the end of the channel that the thumb does not enter.
    void set_margins(int start, int end);

    Qt::Orientation orientation() const { return orientation_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int pos() const { return pos_; }
    int page_size() const { return page_size_; }
    bool dragging() const { return dragging_; }
    // The thumb's rectangle in widget coordinates.
    QRect thumb_rect() const;

    QSize sizeHint() const override;

signals:
    void moving(int pos);
    void moved(int pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int along(const QPoint& point) const;
    int length() const;
    int thumb_length() const;
    int travel() const;
    int pixel_of(int pos) const;
    int pos_at(int thumb_start) const;
    void drag_to(const QPoint& point);
    void draw_default(QPainter& painter);

    Qt::Orientation orientation_;
    QPixmap channel_;
    QPixmap thumb_;
    QSize thumb_size_{12, 12};
    int minimum_ = 0;
    int maximum_ = 100;
    int pos_ = 0;
    int page_size_ = 10;
    int margin_start_ = 0;
    int margin_end_ = 0;
    bool dragging_ = false;
    int grip_ = 0;
};
