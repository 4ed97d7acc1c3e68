/*
 * Keeps the parameters and rendered line bitmap of one overlay and draws them into a BGR frame.
 * The mode fixed at construction picks a scrolling subtitle or a swept lyric. A set_ call must
 * come first, because draw does nothing until one has stored parameters and a bitmap.
 */
#include "lumo_osd.h"

#include "lumo_overlay_draw.h"

lumo_osd::lumo_osd(int mode, std::unique_ptr<lumo_words> words)
    : mode_(mode), words_(std::move(words)) {}

void lumo_osd::set_subtitle(const lumo_osd_t& osd, lumo_line_bitmap line) {
    subtitle_ = osd;
    // The stored copy drops its text pointer; drawing uses the rendered bitmap instead.
    subtitle_.text = nullptr;
    line_ = std::move(line);
    has_params_ = true;
}

void lumo_osd::set_lyric(const lumo_lrc_t& lrc, lumo_line_bitmap line) {
    lyric_ = lrc;
    lyric_.text = nullptr;
    // Durations are copied into owned storage; a null pointer or a negative count gives an empty
    // list, and draw_lyric then skips drawing.
    const int count = lrc.durations_ms ? std::max(lrc.duration_count, 0) : 0;
    durations_ms_.assign(lrc.durations_ms, lrc.durations_ms + count);
    lyric_.durations_ms = nullptr;
    line_ = std::move(line);
    // A new line restarts the sweep from its beginning.
    sweep_.restart();
    has_params_ = true;
}

void lumo_osd::draw(uint8_t* bgr, int width_px, int height_px, bool advance) {
    if (!has_params_ || line_.empty() || bgr == nullptr || width_px <= 0 || height_px <= 0)
        return;
    if (mode_ == subtitle_mode) {
        draw_subtitle(bgr, width_px, height_px, advance);
    } else {
        draw_lyric(bgr, width_px, height_px, advance);
    }
}

void lumo_osd::draw_subtitle(uint8_t* bgr, int width_px, int height_px, bool advance) {
    int x = 0;
    // When next_x returns false, the frame is left untouched.
    if (!scroll_.next_x(subtitle_, line_.width_px, width_px, advance, x))
        return;
    lumo_draw_subtitle(bgr, width_px, height_px, line_, x, subtitle_.top_y, subtitle_.text_color,
                       subtitle_.band_color);
}

void lumo_osd::draw_lyric(uint8_t* bgr, int width_px, int height_px, bool advance) {
    if (durations_ms_.empty())
        return;
    int progress_px = 0;
    // When next_progress returns false, the frame is left untouched; otherwise progress_px gives
    // how far the sweep has reached.
    if (!sweep_.next_progress(durations_ms_, line_.groups, line_.width_px, advance, progress_px)) {
        return;
    }
    lumo_draw_lyric(bgr, width_px, height_px, line_, lyric_.left_x, lyric_.top_y, progress_px,
                    lyric_.color_a, lyric_.color_b);
}
