/*
 * Owns the two overlays behind a C-style interface and coordinates three locks.
 * subtitle_update_lock_ and lyric_update_lock_ each serialise the updates of one overlay, and
 * draw_lock_ guards the overlay pointers and their state against draw. Updates do the slow work
 * (creating a renderer, resolving a font, rendering a bitmap) under only their update lock. They
 * then take draw_lock_ briefly to install the result, so the camera thread waits only for that
 * hand-over. A newly created overlay is published only after set_subtitle or set_lyric has given
 * it its parameters.
 */
#include <new>
#include <string_view>

#include "lumo_font_resolver.h"
#include "lumo_log.h"
#include "lumo_osd.h"
#include "lumo_text.h"

namespace {

// The lyric line's fixed font; resolved to an installed font with the line's glyphs.
constexpr const char* lyric_font = "C:\\Windows\\Fonts\\simkai.ttf";
constexpr int16_t lyric_left_x = 20;
constexpr int16_t lyric_top_y = 300;
constexpr uint16_t lyric_font_size_px = 30;
constexpr lumo_bgrx_t white{255, 255, 255, 255};
constexpr int remove_subtitle_cmd = 1;

std::unique_ptr<lumo_osd> new_overlay(int mode, const char* font) {
    std::unique_ptr<lumo_words> words = lumo_words::create(font);
    if (!words) {
        debug_info("lumo_words_init err \n");
        return nullptr;
    }
    std::unique_ptr<lumo_osd> overlay(new (std::nothrow) lumo_osd(mode, std::move(words)));
    if (!overlay) {
        debug_info(mode == lumo_osd::subtitle_mode ? "new lumo_osd SUBTITLE err \n"
                                                   : "new lumo_osd LYRIC err \n");
    }
    return overlay;
}

// A show without a font keeps the overlay's font.
bool keeps_font(lumo_osd& overlay, const char* font) {
    return font == nullptr || std::string_view(overlay.words().font()) == font;
}

}  // namespace

lumo_text_overlays::lumo_text_overlays() = default;
lumo_text_overlays::~lumo_text_overlays() = default;

int lumo_text_overlays::set_subtitle(int cmd, const lumo_osd_t* osd, const char* font) {
    std::lock_guard update(subtitle_update_lock_);
    if (cmd == remove_subtitle_cmd) {
        // removed is declared before the lock guard, so the overlay is destroyed after draw_lock_
        // is released and its teardown does not hold up drawing.
        std::unique_ptr<lumo_osd> removed;
        std::lock_guard draw(draw_lock_);
        removed = std::move(subtitle_);
        return 0;
    }
    if (osd == nullptr) {
        debug_info("lumo_set_osd osd is NULL");
        return -1;
    }
    std::unique_ptr<lumo_osd> created;
    lumo_osd* overlay = subtitle_for_font(font, created);
    if (overlay == nullptr)
        return -1;
    lumo_line_bitmap line;
    int result = 0;
    // An empty text is not rendered, and the overlay takes the new parameters with an empty
    // bitmap. A failed render still installs the parameters, and -1 is returned afterwards.
    if (osd->text_len > 0 && overlay->words().render(osd->text, static_cast<size_t>(osd->text_len),
                                                     osd->font_size_px, line) != 0) {
        debug_info("lumo_osd::gen_bitmap err");
        result = -1;
    }
    std::lock_guard draw(draw_lock_);
    overlay->set_subtitle(*osd, std::move(line));
    if (created)
        subtitle_ = std::move(created);
    return result;
}

lumo_osd* lumo_text_overlays::subtitle_for_font(const char* font,
                                                std::unique_ptr<lumo_osd>& created) {
    // A new overlay stays unpublished in created until the caller sets its parameters. A null font
    // makes lumo_words::create fail here.
    if (!subtitle_) {
        created = new_overlay(lumo_osd::subtitle_mode, font);
        return created.get();
    }
    // A different font builds its renderer before draw_lock_ is taken, and only the swap happens
    // under the lock. On failure the old renderer stays in place.
    if (!keeps_font(*subtitle_, font)) {
        std::unique_ptr<lumo_words> words = lumo_words::create(font);
        if (!words) {
            debug_info("lumo_words_init err \n");
            return nullptr;
        }
        std::lock_guard draw(draw_lock_);
        subtitle_->set_words(std::move(words));
    }
    return subtitle_.get();
}

int lumo_text_overlays::show_lyric_line(const char* text, int text_len, int time_to_next_ms) {
    std::lock_guard update(lyric_update_lock_);
    std::unique_ptr<lumo_osd> created;
    lumo_osd* overlay = lyric_.get();
    if (overlay == nullptr) {
        lumo_font_file font_file;
        // The fixed font is checked with no characters before anything is created, so a missing
        // font creates nothing.
        if (!lumo_resolve_font(lyric_font, {}, font_file)) {
            debug_info("%s not exist", lyric_font);
            return -1;
        }
        created = new_overlay(lumo_osd::lyric_mode, lyric_font);
        if (!created)
            return -1;
        overlay = created.get();
    }
    lumo_line_bitmap line;
    // A null text or a non-positive length renders an empty line.
    const size_t len = text != nullptr && text_len > 0 ? static_cast<size_t>(text_len) : 0;
    const int result = overlay->words().render(text, len, lyric_font_size_px, line);
    if (result != 0) {
        // A failed first render drops the new overlay. An existing overlay still takes the new
        // parameters and line, and -1 is returned.
        if (created) {
            debug_info("new lumo_osd LYRIC err \n");
            return -1;
        }
        debug_info("lumo_osd::gen_bitmap err");
    }
    // The duration pointer and the text point at this call's arguments and are valid only until it
    // returns. With one duration, step_px paces the sweep over the whole line in time_to_next_ms.
    const lumo_lrc_t lrc{&time_to_next_ms,
                         1,
                         white,
                         white,
                         lyric_left_x,
                         lyric_top_y,
                         lyric_font_size_px,
                         static_cast<uint16_t>(len),
                         text};
    std::lock_guard draw(draw_lock_);
    overlay->set_lyric(lrc, std::move(line));
    if (created)
        lyric_ = std::move(created);
    return result;
}

void lumo_text_overlays::remove_lyric() {
    std::lock_guard update(lyric_update_lock_);
    std::unique_ptr<lumo_osd> removed;
    std::lock_guard draw(draw_lock_);
    removed = std::move(lyric_);
}

void lumo_text_overlays::draw(uint8_t* bgr, int width, int height, int advance) {
    // The subtitle is drawn first, so the lyric line blends over it where both cover a pixel. A
    // zero advance redraws at the same positions.
    std::lock_guard draw(draw_lock_);
    if (subtitle_)
        subtitle_->draw(bgr, width, height, advance != 0);
    if (lyric_)
        lyric_->draw(bgr, width, height, advance != 0);
}

// Reads under draw_lock_ because updates replace the pointers under that lock.
bool lumo_text_overlays::has_subtitle() const {
    std::lock_guard draw(draw_lock_);
    return subtitle_ != nullptr;
}

bool lumo_text_overlays::has_lyric() const {
    std::lock_guard draw(draw_lock_);
    return lyric_ != nullptr;
}
