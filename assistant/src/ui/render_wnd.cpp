/*
 * Keeps a fixed-size BGR frame image and a placeholder pixmap with a camera button. show_picture
 * overwrites the frame row by row. set_playing chooses which of the two paintEvent draws, and it
 * hides the button while playing.
 */
#include "ui/render_wnd.h"

#include <QPainter>
#include <cstring>

#include "bridge/service_bridge.h"
#include "controls/z_button_ex.h"
#include "ui/art.h"

namespace {
// Bytes in one packed BGR24 source row: three per pixel, with no padding between rows.
constexpr int kRowBytes = CServiceBridge::kPictureWidth * 3;
}  // namespace

CRenderWnd::CRenderWnd(QWidget* parent)
    : CLUMODlg(parent),
      frame_(CServiceBridge::kPictureWidth, CServiceBridge::kPictureHeight, QImage::Format_BGR888),
      placeholder_(lumo_art::preview_placeholder(
          QSize(CServiceBridge::kPictureWidth, CServiceBridge::kPictureHeight))),
      camera_button_(new CZButtonEx(this)) {
    setFixedSize(CServiceBridge::kPictureWidth, CServiceBridge::kPictureHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    frame_.fill(Qt::black);
    camera_button_->setObjectName(QStringLiteral("preview_camera_button"));
    camera_button_->set_images(lumo_art::button_face(
        lumo_art::Glyph::camera, QStringLiteral("打开摄像头"), QSize(120, 70), false));
    camera_button_->setToolTip(QStringLiteral("打开摄像头"));
    // Centred horizontally, with its top at 62% of the height, using integer division; for a
    // 360-pixel height, y = 22320 / 100 = 223.
    camera_button_->move((width() - camera_button_->width()) / 2, height() * 62 / 100);
    connect(camera_button_, &CZButtonEx::clicked, this, &CRenderWnd::camera_toggle_requested);
}

void CRenderWnd::set_playing(bool playing) {
    playing_ = playing;
    camera_button_->setVisible(!playing);
    update();
}

void CRenderWnd::show_picture(const std::vector<uint8_t>& picture) {
    // A picture of any other size is dropped, and the last frame stays on screen.
    if (picture.size() != CServiceBridge::kPictureBytes)
        return;
    // The copy goes row by row because QImage pads its scan lines to 4-byte boundaries, while the
    // source rows are packed.
    for (int y = 0; y < frame_.height(); ++y)
        std::memcpy(frame_.scanLine(y), picture.data() + y * kRowBytes, kRowBytes);
    ++pictures_shown_;
    update();
}

void CRenderWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (playing_)
        painter.drawImage(0, 0, frame_);
    else
        painter.drawPixmap(0, 0, placeholder_);
}
