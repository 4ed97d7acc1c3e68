// The program's pictures, drawn with QPainter at run time: icons, button faces, banners and
// placeholders. Nothing is loaded from files. UI thread (after QApplication exists).
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace lumo_art {

// Window background and separator colours of the main window.
inline const QColor kBackground{26, 26, 26};
inline const QColor kLineDark{0, 0, 0};
inline const QColor kLineLight{46, 46, 46};
inline const QColor kAccent{236, 64, 122};
inline const QColor kText{169, 173, 176};

// The program icon; with camera_open a red "on air" dot is added (the tray shows it while the
// camera is open).
QIcon app_icon(bool camera_open = false);
QPixmap app_pixmap(int size, bool camera_open = false);

// A round-cornered button face with a glyph and an optional caption under it. checked draws
// the alternate (lit) face.
enum class Glyph {
    camera,
    microphone,
    volume,
    ktv,
    studio,
    effects,
    record,
    settings,
    minimise,
    close,
    home,
    stop,
    pause,
    play,
    snapshot,
    none
};
QPixmap button_face(Glyph glyph, const QString& caption, QSize size, bool checked);

// A tab face: the caption on a dark or (selected) lit background.
QPixmap tab_face(const QString& caption, QSize size, bool selected);

// The preview placeholder shown while no picture plays.
QPixmap preview_placeholder(QSize size);

// The top banner with the program name.
QPixmap top_banner(QSize size);

// Colour-matrix variants of a face, for disabled, pressed and hovered buttons.
QImage greyed(const QImage& image);
QImage scaled_light(const QImage& image, double factor);

}  // namespace lumo_art
