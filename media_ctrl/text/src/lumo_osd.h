// One text overlay of the camera picture: the subtitle (mode 0) or the lyric line (mode 1), with
// its renderer, its parameters, its line bitmap and its movement.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumo_line_layout.h"
#include "lumo_overlay_motion.h"
#include "lumo_text.h"
#include "lumo_words.h"

class lumo_osd {
public:
    enum : int { subtitle_mode = 0, lyric_mode = 1 };

    lumo_osd(int mode, std::unique_ptr<lumo_words> words);

    // The renderer, used by one updating thread at a time, outside the drawing lock.
    lumo_words& words() { return *words_; }
    // Replaces the renderer (a new font); scroll and sweep state stay.
    void set_words(std::unique_ptr<lumo_words> words) { words_ = std::move(words); }

    // Under the drawing lock: new parameters and bitmap. The subtitle keeps its scroll position
    // and passes; the lyric line starts its sweep again. The records' text is not kept.
    void set_subtitle(const lumo_osd_t& osd, lumo_line_bitmap line);
    void set_lyric(const lumo_lrc_t& lrc, lumo_line_bitmap line);

    // Under the drawing lock, camera processing thread: draws into the picture; nothing without
    // parameters or bitmap.
    void draw(uint8_t* bgr, int width_px, int height_px, bool advance);

private:
    void draw_subtitle(uint8_t* bgr, int width_px, int height_px, bool advance);
    void draw_lyric(uint8_t* bgr, int width_px, int height_px, bool advance);

    int mode_;
    std::unique_ptr<lumo_words> words_;
    bool has_params_ = false;
    lumo_osd_t subtitle_{};
    lumo_lrc_t lyric_{};
    std::vector<int> durations_ms_;
    lumo_line_bitmap line_;
    lumo_subtitle_scroll scroll_;
    lumo_lyric_sweep sweep_;
};
