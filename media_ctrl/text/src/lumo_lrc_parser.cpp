/*
 * Parses LRC lyric text line by line into a map from time in milliseconds to the line's text.
 * add_line drops ID tags and lines without a leading time tag. split_tag, field_number and
 * tag_time_ms then turn the tag into milliseconds. map::emplace keeps the first line for a
 * repeated time.
 */
#include "lumo_lrc_parser.h"

#include <array>
#include <climits>
#include <cstdint>
#include <optional>

namespace {

constexpr std::array<std::string_view, 7> id_tags{
    "[al:", "[ar:", "[by:", "[offset:", "[re:", "[ti:", "[ve:"};
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
// Six digits per field keep the int64 sum far from overflow; the total is checked against INT_MAX
// afterwards.
constexpr size_t max_field_digits = 6;

struct time_fields {
    std::string_view minutes;
    std::string_view seconds;
    std::string_view fraction;  // empty when the tag has no fraction
};

// Decimal number at the start of a field (leading spaces allowed); nothing when the field has no
// digit or too many.
std::optional<int64_t> field_number(std::string_view field) {
    size_t i = field.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return std::nullopt;
    int64_t value = 0;
    size_t digits = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i, ++digits) {
        // A seventh digit rejects the field instead of truncating it; digits end at the first
        // non-digit, so "05x" still reads as 5.
        if (digits == max_field_digits)
            return std::nullopt;
        value = value * 10 + (field[i] - '0');
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

// Splits the inside of a time tag ("mm:ss.xx", "mm:ss:xx" or "mm:ss").
std::optional<time_fields> split_tag(std::string_view tag) {
    const size_t colon = tag.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    time_fields fields{tag.substr(0, colon), {}, {}};
    const std::string_view rest = tag.substr(colon + 1);
    // A second colon is looked for before a dot, so either can separate the fraction.
    size_t separator = rest.find(':');
    if (separator == std::string_view::npos)
        separator = rest.find('.');
    fields.seconds = rest.substr(0, separator);
    if (separator != std::string_view::npos) {
        fields.fraction = rest.substr(separator + 1);
        // A separator with nothing after it, as in "01:02.", rejects the tag.
        if (fields.fraction.empty())
            return std::nullopt;
    }
    return fields;
}

std::optional<int> tag_time_ms(std::string_view tag) {
    const auto fields = split_tag(tag);
    if (!fields)
        return std::nullopt;
    const auto minutes = field_number(fields->minutes);
    const auto seconds = field_number(fields->seconds);
    const auto fraction =
        fields->fraction.empty() ? std::optional<int64_t>(0) : field_number(fields->fraction);
    if (!minutes || !seconds || !fraction)
        return std::nullopt;
    // Example: [01:02.345] is 60000 + 2000 + 345 = 62345 ms; [01:02.34] is 62000 + 34 * 10 =
    // 62340; a one-digit ".5" also counts as hundredths, 50 ms.
    const bool milliseconds = fields->fraction.size() == 3;
    const int64_t time = *minutes * 60000 + *seconds * 1000 + *fraction * (milliseconds ? 1 : 10);
    if (time > INT_MAX)
        return std::nullopt;
    return static_cast<int>(time);
}

bool is_id_tag(std::string_view line) {
    for (const auto tag : id_tags) {
        if (line.starts_with(tag))
            return true;
    }
    return false;
}

void add_line(std::string_view line, std::map<int, std::string>& lines) {
    if (!line.starts_with('[') || is_id_tag(line))
        return;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return;
    const auto time = tag_time_ms(line.substr(1, close - 1));
    if (!time)
        return;
    // The text runs from the first ']' to the line end, so a line with several time tags is stored
    // once, with the later tags left in its text.
    lines.emplace(*time, std::string(line.substr(close + 1)));
}

}  // namespace

std::map<int, std::string> lumo_parse_lrc(std::string_view text) {
    text = text.substr(0, text.find('\0'));  // converted text counts its terminating zero
    if (text.starts_with(utf8_bom))
        text.remove_prefix(utf8_bom.size());
    std::map<int, std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        add_line(text.substr(0, end), lines);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    // The 0 ms entry is added only when none exists there, since emplace keeps an existing one; a
    // file with no timed lines stays empty, so lumo_lrc_track reports it invalid.
    if (!lines.empty())
        lines.emplace(0, std::string());
    return lines;
}
