// One page of the updater's feature tour: a full-page picture with a back and a forward
// button. The buttons ask the window for the neighbouring page (navigate); Enter and Escape
// are swallowed so that they never close anything.
#pragma once

#include <QWidget>

class QPushButton;

class CStep : public QWidget {
    Q_OBJECT

public:
    // number: 1 to 7, the page's place in the tour.
    CStep(int number, QWidget* parent);

    int number() const { return number_; }
    QPushButton* back_button() const { return back_; }
    QPushButton* forward_button() const { return forward_; }

signals:
    void navigate(int number, bool forward);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int number_;
    QPushButton* back_;
    QPushButton* forward_;
};

class QKeyEvent;
// True for the keys that would close a dialog (Escape, Return, Enter): the tour ignores them.
bool lumo_is_enter_or_escape(const QKeyEvent* event);

// Draws the picture of tour page `number` (1 to 7) into area.
class QPainter;
class QRect;
void lumo_paint_tour_picture(QPainter& painter, const QRect& area, int number);
