// The subtitle record (LUMO_UI_OSD, 348 bytes) built from the subtitle panel's choices. Pure
// functions: the panel collects the choices, these make the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lumo_msg.h"

// Vertical place of the subtitle in the 360-row picture.
enum class COsdPlace { top, middle, bottom };
// Scrolling: to the left, standing still, to the right.
enum class COsdScroll { left, still, right };

struct COsdChoice {
    std::string font;  // face name, UTF-8
    uint8_t text_rgb[3] = {255, 255, 255};
    uint8_t back_rgb[3] = {0, 0, 255};
    int size = 24;  // font size in pixels, 12..96
    COsdPlace place = COsdPlace::bottom;
    COsdScroll scroll = COsdScroll::still;
    std::string text;  // UTF-8
};

// The record that shows the subtitle: kind 0, font, colours (alpha 128), size, scrolling,
// direction, mode 2, top row, parameter 0x9680, the text's byte length and the text cut to at
// most 259 bytes on a character boundary, NUL-terminated.
tLUMO_UI_OSD lumo_osd_record(const COsdChoice& choice);
// The record that removes the subtitle: kind 1, every other byte zero.
tLUMO_UI_OSD lumo_osd_off_record();

// The length of the longest prefix of text that holds at most max_bytes bytes and does not end
// inside a UTF-8 character.
size_t lumo_utf8_prefix_length(const std::string& text, size_t max_bytes);
