// Text overlays of the camera picture (a subtitle and the lyric line of the playing song), the
// lyric track of a song, and the exported text conversion functions of the media control library.
//
// Threads: lumo_text_overlays is called from the camera processing thread (draw), the service's
// threads (set_subtitle) and the music player thread (lyric updates through lumo_lrc_track); its
// own lock serialises them. Rendering (font lookup and glyph layout) happens on the calling thread
// outside that lock, so drawing a picture never waits for FreeType.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#define LUMO_TEXT_EXPORT __attribute__((visibility("default")))

// A colour with one byte that is not used.
struct lumo_bgrx_t {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t unused;
};

// A colour with its opacity: alpha 0 leaves the picture unchanged, 255 paints it solid.
struct lumo_bgra_t {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;
};

// Subtitle parameters, built by the service from its OSD message. The overlay keeps its own copy
// of the record and of the text.
struct lumo_osd_t {
    lumo_bgrx_t text_color;
    lumo_bgra_t band_color;
    uint8_t font_size_px;
    uint8_t scroll_enable;  // 0: fixed at the left edge
    uint8_t direction;      // 0: from the right edge to the left; else from the left to the right
    uint8_t speed_px;       // pixels per picture
    int16_t top_y;          // top row of the band
    uint16_t passes;        // how often a scrolling subtitle crosses the picture
    int text_len;           // bytes; 0 means no subtitle
    const char* text;       // UTF-8
};

// Lyric line parameters.
struct lumo_lrc_t {
    const int* durations_ms;  // one entry: the whole line; several: one per word group
    int duration_count;
    lumo_bgrx_t color_a;  // part of the line not yet sung
    lumo_bgrx_t color_b;  // part already sung (left of the sweep)
    int16_t left_x;
    int16_t top_y;
    uint16_t font_size_px;
    uint16_t text_len;  // bytes
    const char* text;   // UTF-8
};

class lumo_osd;

// The two text overlays of one camera. The camera owns one object for its whole life.
class lumo_text_overlays {
public:
    lumo_text_overlays();
    ~lumo_text_overlays();
    lumo_text_overlays(const lumo_text_overlays&) = delete;
    lumo_text_overlays& operator=(const lumo_text_overlays&) = delete;

    // lumo_set_osd: cmd 1 removes the subtitle; any other cmd shows it or replaces its text and
    // style (scroll position and passes already shown stay). font is a font file path or a face
    // name (Windows names such as "SimSun" or "C:\Windows\Fonts\simkai.ttf" resolve to an
    // installed font that has the text's glyphs). The record and text are copied. 0 or -1.
    int set_subtitle(int cmd, const lumo_osd_t* osd, const char* font);

    // Shows (or replaces) the lyric line: UTF-8 text, its length in bytes and the milliseconds
    // until the next line, which the sweep uses. 0 or -1 (font missing, text not renderable).
    int show_lyric_line(const char* text, int text_len, int time_to_next_ms);
    // Removes the lyric line; nothing when none is shown.
    void remove_lyric();

    // The camera processing thread's drawing step: subtitle, then lyric, into a top-down 24-bit
    // BGR picture. advance 1 moves scroll and sweep on by one step (normal operation).
    void draw(uint8_t* bgr, int width, int height, int advance = 1);

    bool has_subtitle() const;
    bool has_lyric() const;

private:
    // The subtitle overlay to show with font: the current one (with a renderer for a new font)
    // or a new one handed over in created. Null on failure. Holds subtitle_update_lock_.
    lumo_osd* subtitle_for_font(const char* font, std::unique_ptr<lumo_osd>& created);

    std::mutex subtitle_update_lock_;  // one subtitle change at a time (renderer use)
    std::mutex lyric_update_lock_;     // one lyric change at a time (renderer use)
    mutable std::mutex draw_lock_;     // overlay pointers, parameters, bitmaps, drawing
    std::unique_ptr<lumo_osd> subtitle_;
    std::unique_ptr<lumo_osd> lyric_;
};

// Receives each lyric line as it becomes current: UTF-8 text, length in bytes, milliseconds until
// the next line. Called on the music player thread. The controller forwards it to the service's
// lyric sink (on_media_data).
using lumo_lyric_line_sink =
    std::function<void(const char* text, int text_len, int time_to_next_ms)>;

// The lyric track of one song: the LRC lines by time, stepped by the music player.
class lumo_lrc_track {
public:
    // Parses UTF-8 LRC text (not necessarily zero-terminated). overlays (the camera's, may be
    // null) is lent and must outlive the track or be replaced through set_overlays first.
    lumo_lrc_track(lumo_text_overlays* overlays, lumo_lyric_line_sink sink, const char* utf8,
                   size_t len);
    // Removes the lyric line from the overlays.
    ~lumo_lrc_track();
    lumo_lrc_track(const lumo_lrc_track&) = delete;
    lumo_lrc_track& operator=(const lumo_lrc_track&) = delete;

    // True when at least one timed line was found.
    bool is_valid() const;

    // Line for time_ms: the last line whose time is at most time_ms (the first line when all are
    // later). When it is not the last line, time_ms becomes its time and time_to_next_ms the time
    // until the next line; the last line gives time_to_next_ms -1. -1 with fewer than 2 lines.
    int lookup(int& time_ms, std::string& text, int& time_to_next_ms) const;

    // The music player's step (every 100 ms of music when the next lyric time is reached): looks
    // up the line for next_lyric_ms; a non-empty line with a next line goes to the sink and onto
    // the picture, else the lyric line is removed. The player then adds time_to_next_ms to
    // next_lyric_ms when it is positive. 0, or -1 when the lookup fails (lyric line removed).
    int lyric_step(int& next_lyric_ms, int& time_to_next_ms);

    // Removes the lyric line from the picture (music finished or stopped).
    void remove_overlay();
    // Changes the overlays the lines are drawn on (camera opened or closed during a song).
    void set_overlays(lumo_text_overlays* overlays);

    const std::map<int, std::string>& lines() const { return lines_; }

private:
    std::mutex overlays_lock_;
    lumo_text_overlays* overlays_;
    lumo_lyric_line_sink sink_;
    std::map<int, std::string> lines_;  // time in milliseconds -> UTF-8 text
};

extern "C" {
// Reads a text file (LRC) and returns it as UTF-8 in a new buffer, or null (file missing,
// binary or of an unknown character set; length then 0). UTF-8 and ASCII files come back as they
// are, followed by two zero bytes, with length = file size (an empty file: two zero bytes,
// length 0); GBK, windows-1252, UTF-16 (with or
// without byte order mark) and "\uXXXX" text are converted and length counts the terminating
// zero. Prints "format is ..." on standard output. Any thread.
LUMO_TEXT_EXPORT char* Convert2UTF8(const char* file_path, unsigned int* length);
// Converts zero-terminated UTF-16 text (host order) to UTF-8 in a new buffer; length receives
// the byte count including the terminating zero. Null on failure.
LUMO_TEXT_EXPORT char* Convert2UTF8_buff(const char16_t* text, unsigned int* length);
// Releases a buffer returned by the two functions above; null is ignored.
LUMO_TEXT_EXPORT void DestroyConvert2UTF8(char* buffer);
}
