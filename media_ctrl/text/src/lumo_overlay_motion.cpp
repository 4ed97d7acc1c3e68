/*
 * Holds the per-picture state of the two overlay movements. lumo_subtitle_scroll moves a
 * subtitle's left column by speed_px per advancing picture and counts passes. lumo_lyric_sweep
 * moves a progress column across a lyric line's word groups, at a pace taken from the line's
 * durations. Both are called once per drawn picture; with advance false they return the current
 * position without moving. The sweep rewrites the groups' widths as it passes them, so callers
 * must hand it the same vector each picture.
 */
#include "lumo_overlay_motion.h"

#include <algorithm>
#include <cstdint>

namespace {

// Pictures the sweep of a span of duration_ms takes at the camera's 20 pictures per second.
int sweep_frames(int duration_ms) {
    // Adds 25 ms, then rounds down at 20 pictures per second: 1000 ms gives 1025 * 20 / 1000 = 20
    // frames and 30 ms gives 1. Negative durations count as 0, and the result is at least 1.
    const int64_t frames = (std::max<int64_t>(duration_ms, 0) + 25) * 20 / 1000;
    return static_cast<int>(std::max<int64_t>(frames, 1));
}

int step_for(int width_px, int frames) {
    // Rounded division, never below one pixel: 300 px over 20 frames steps 15 and 5 px over 20
    // frames steps 1.
    return std::max(1, (width_px + frames / 2) / frames);
}

}  // namespace

bool lumo_subtitle_scroll::next_x(const lumo_osd_t& osd, int bitmap_width_px, int picture_width_px,
                                  bool advance, int& x) {
    if (!osd.scroll_enable) {
        x = 0;
        return true;
    }
    if (passes_done_ >= osd.passes) {
        scrolling_ = false;
        return false;
    }
    if (advance) {
        const bool rightwards = osd.direction != 0;
        if (!scrolling_) {
            // A pass starts just off the picture: at minus the bitmap width when moving right, at
            // the picture width when moving left.
            x_ = rightwards ? -bitmap_width_px : picture_width_px;
            scrolling_ = true;
        } else {
            x_ += rightwards ? osd.speed_px : -osd.speed_px;
            // The pass ends once the bitmap has fully left the far edge; the next advancing
            // picture starts a new pass, or ends the scroll when all passes are done.
            if (rightwards ? x_ > picture_width_px : x_ < -bitmap_width_px) {
                scrolling_ = false;
                ++passes_done_;
            }
        }
    }
    x = std::clamp(x_, -bitmap_width_px, picture_width_px);
    return true;
}

void lumo_lyric_sweep::restart() {
    *this = lumo_lyric_sweep{};
}

int lumo_lyric_sweep::step_px(const std::vector<int>& durations_ms,
                              const std::vector<lumo_word_group>& groups, int line_width_px) const {
    if (durations_ms.size() < 2) {
        // One duration is the time of the whole line: the sweep crosses it at an even pace.
        return step_for(line_width_px, sweep_frames(durations_ms.empty() ? 0 : durations_ms[0]));
    }
    // Groups past the last duration reuse the last entry: with three durations, group 5 uses entry
    // 2.
    const size_t entry = std::min(group_, durations_ms.size() - 1);
    return step_for(groups[group_].width_px, sweep_frames(durations_ms[entry]));
}

bool lumo_lyric_sweep::advance_sweep(std::vector<lumo_word_group>& groups, int step_px) {
    if (phase_ == 0) {
        // A rewound line that already has progress cannot start again, so its sweep ends at once.
        if (progress_px_ != 0)
            return false;
        phase_ = 1;
        group_end_px_ = groups[0].width_px;
        return true;
    }
    progress_px_ += step_px;
    if (progress_px_ <= group_end_px_)
        return true;
    ++group_;
    if (group_ < groups.size()) {
        group_end_px_ += groups[group_].width_px;
        // The new group's width shrinks to what lies ahead of the progress, so later steps are
        // sized for that remainder. Example: ends at 100 and 180 with progress 110 make the second
        // group 180 - 110 = 70.
        groups[group_].width_px = group_end_px_ - progress_px_;
        return true;
    }
    if (phase_ == 2)
        return false;
    // Passing the last group still draws this picture; the next call finds group_ past the end,
    // rewinds and returns false.
    phase_ = 2;
    return true;
}

bool lumo_lyric_sweep::next_progress(const std::vector<int>& durations_ms,
                                     std::vector<lumo_word_group>& groups, int line_width_px,
                                     bool advance, int& progress_px) {
    // The group check comes first, so step_px never indexes past the last group.
    if (group_ >= groups.size() ||
        (advance && !advance_sweep(groups, step_px(durations_ms, groups, line_width_px)))) {
        rewind_groups();
        return false;
    }
    // The last step may overshoot the line; callers get at most the line width.
    progress_px = std::min(progress_px_, line_width_px);
    return true;
}

void lumo_lyric_sweep::rewind_groups() {
    group_ = 0;
    phase_ = 0;
    group_end_px_ = 0;
}
