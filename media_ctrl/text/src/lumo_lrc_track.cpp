/*
 * Holds the parsed lines of one lyric track. For each step, it finds the line current at a time,
 * passes it to the optional sink and shows it on the overlays. overlays_lock_ guards every read
 * and change of overlays_, including the swap in set_overlays. The destructor removes any lyric
 * still shown.
 */
#include "lumo_log.h"
#include "lumo_lrc_parser.h"
#include "lumo_text.h"

lumo_lrc_track::lumo_lrc_track(lumo_text_overlays* overlays, lumo_lyric_line_sink sink,
                               const char* utf8, size_t len)
    : overlays_(overlays),
      sink_(std::move(sink)),
      lines_(lumo_parse_lrc(utf8 != nullptr ? std::string_view(utf8, len) : std::string_view())) {}

lumo_lrc_track::~lumo_lrc_track() {
    remove_overlay();
}

bool lumo_lrc_track::is_valid() const {
    return !lines_.empty();
}

int lumo_lrc_track::lookup(int& time_ms, std::string& text, int& time_to_next_ms) const {
    // Fewer than two entries means at most one line, with nothing to step between.
    if (lines_.size() < 2)
        return -1;
    // upper_bound followed by one step back finds the last line at or before time_ms; with lines
    // at 0, 5000 and 9000 and a time of 6000, it picks 5000, rewrites time_ms to 5000 and reports
    // 4000 ms to the next.
    auto line = lines_.upper_bound(time_ms);
    if (line != lines_.begin())
        --line;
    text = line->second;
    const auto next = std::next(line);
    if (next == lines_.end()) {
        // The last line has no end time; -1 makes lyric_step remove the overlay instead of showing
        // it.
        time_to_next_ms = -1;
        return 0;
    }
    time_ms = line->first;
    time_to_next_ms = next->first - line->first;
    return 0;
}

int lumo_lrc_track::lyric_step(int& next_lyric_ms, int& time_to_next_ms) {
    std::string text;
    if (lookup(next_lyric_ms, text, time_to_next_ms) != 0) {
        debug_info("lrc.get_lrc err");
        remove_overlay();
        return -1;
    }
    if (text.empty() || time_to_next_ms < 0) {
        remove_overlay();
        return 0;
    }
    const int text_len = static_cast<int>(text.size());
    if (sink_)
        sink_(text.c_str(), text_len, time_to_next_ms);
    // The sink is called outside the lock; only the overlay access is guarded.
    std::lock_guard lock(overlays_lock_);
    if (overlays_ != nullptr)
        overlays_->show_lyric_line(text.c_str(), text_len, time_to_next_ms);
    return 0;
}

void lumo_lrc_track::remove_overlay() {
    std::lock_guard lock(overlays_lock_);
    if (overlays_ != nullptr)
        overlays_->remove_lyric();
}

void lumo_lrc_track::set_overlays(lumo_text_overlays* overlays) {
    std::lock_guard lock(overlays_lock_);
    // The old overlays lose their lyric before the pointer moves, so nothing stays shown on them.
    if (overlays_ != nullptr && overlays_ != overlays)
        overlays_->remove_lyric();
    overlays_ = overlays;
}
