// LRC lyric text to lines by time: a pure function.
#pragma once

#include <map>
#include <string>
#include <string_view>

// Parses UTF-8 LRC text: "[mm:ss.xx]text" lines (also "[mm:ss:xx]" and "[mm:ss]"; a fraction of
// three digits is milliseconds, else hundredths). Tag lines (al, ar, by, offset, re, ti, ve),
// lines without a time tag and broken tags are skipped; the first line for a time wins; the text
// is everything after the first "]" (a carriage return stays). A track without a line at 0 ms
// gets an empty one there. A leading UTF-8 byte order mark is ignored; a zero byte ends the text.
std::map<int, std::string> lumo_parse_lrc(std::string_view text);
