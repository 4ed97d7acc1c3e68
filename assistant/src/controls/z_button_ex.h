// CZButtonEx: a button drawn from pictures. With an alternate picture it is a two-state button
// whose check state picks the picture (checked = alternate); a click flips the state first and
// then emits clicked(), so a handler reads the new state. Disabled, pressed and hovered buttons
// are drawn through colour matrices (grey, darker, lighter); hover starts after the cursor
// rested 100 ms on the button. The button takes the size of its picture. UI thread.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QTimer>

class CZButtonEx : public QAbstractButton {
    Q_OBJECT
public:
    explicit CZButtonEx(QWidget* parent = nullptr);

    // Sets the pictures; an alternate picture makes a two-state button and must have the size
    // of the normal one (otherwise the box "资源大小不一致" is shown and the button stays
    // one-state).
    void set_images(const QPixmap& normal, const QPixmap& alternate = QPixmap());
    bool is_two_state() const { return isCheckable(); }
    bool check() const { return isChecked(); }
    // Sets the check state and redraws; emits no clicked().
    void set_check(bool checked);
    bool hovered() const { return hovered_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum Face { normal_face, pressed_face, hover_face, disabled_face, face_count };
    static void make_faces(const QImage& source, QImage (&faces)[face_count]);

    QImage normal_[face_count];
    QImage alternate_[face_count];
    QTimer hover_timer_;
    bool hovered_ = false;
};
