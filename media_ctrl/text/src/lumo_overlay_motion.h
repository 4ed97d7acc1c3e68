// Per-picture movement of the overlays: subtitle scrolling and the lyric sweep. Pure state
// machines, advanced once per picture on the camera processing thread.
#pragma once

#include <vector>

#include "lumo_line_layout.h"
#include "lumo_text.h"

// Horizontal position of a subtitle: fixed at the left edge, or scrolling across the picture in
// passes until the passes are used up.
class lumo_subtitle_scroll {
public:
    // Left column of the bitmap for this picture, clamped to [-bitmap_width, picture_width].
    // False when nothing is drawn (all passes shown). advance moves a scrolling subtitle on.
    bool next_x(const lumo_osd_t& osd, int bitmap_width_px, int picture_width_px, bool advance,
                int& x);

private:
    int x_ = 0;
    bool scrolling_ = false;
    int passes_done_ = 0;
};

// Karaoke sweep across the word groups of a lyric line: phase 0 not started, 1 sweeping,
// 2 last group passed.
class lumo_lyric_sweep {
public:
    // A new line starts its sweep from the left.
    void restart();
    // Progress in pixels for this picture (columns left of it are sung); false when nothing is
    // drawn. groups' widths are updated as the sweep passes them.
    bool next_progress(const std::vector<int>& durations_ms, std::vector<lumo_word_group>& groups,
                       int line_width_px, bool advance, int& progress_px);

private:
    int step_px(const std::vector<int>& durations_ms, const std::vector<lumo_word_group>& groups,
                int line_width_px) const;
    // Moves on by one step; false when the sweep has ended.
    bool advance_sweep(std::vector<lumo_word_group>& groups, int step_px);
    // Back to the first group in phase 0; the progress stays, so a finished line stays hidden.
    void rewind_groups();

    int progress_px_ = 0;
    size_t group_ = 0;
    int phase_ = 0;
    int group_end_px_ = 0;
};
