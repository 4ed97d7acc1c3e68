// CFontPreviewCombo: a drop-down list of the installed font families in which every entry is
// drawn in its own face: the family name, then the sample "abcdeABCDE". Bitmap-only families
// are left out (the subtitles are drawn at any size). UI thread.
#pragma once

#include <QComboBox>
#include <QFont>

class QPainter;

class CFontPreviewCombo : public QComboBox {
    Q_OBJECT
public:
    static inline const QString kSample = QStringLiteral("abcdeABCDE");

    explicit CFontPreviewCombo(QWidget* parent = nullptr);

    // Fills the list with the installed scalable families (sorted); keeps the current family
    // when it is still there.
    void fill();
    // Selects a family by name; false (selection unchanged) when it is not in the list.
    bool select_family(const QString& family);
    QString family() const { return currentText(); }

    // The face an entry is drawn in, and the drawing of one entry into `area`.
    static QFont entry_font(const QString& family, int pixel_size);
    static void draw_entry(QPainter& painter, const QRect& area, const QString& family,
                           const QColor& text);
};
