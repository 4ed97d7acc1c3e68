/*
 * Blends a rendered line's coverage into a BGR picture of three bytes per pixel, with rows
 * width_px * 3 bytes apart. Both entry points clamp the line's top row with fit and share
 * blend_pixel, which mixes each channel through the lumo_blend table, weighted by the coverage or
 * the band alpha. The subtitle walks every column of each covered row, so its band spans the full
 * picture width while the text follows x. The lyric walks only the line's own columns and splits
 * them at progress_px into two colours.
 */
#include "lumo_overlay_draw.h"

#include <algorithm>

#include "lumo_blend.h"

namespace {

// Top row that keeps a line of line_height rows inside the picture (0 when it is taller).
int fit(int position, int line_size, int picture_size) {
    // Example: a 30-row line at 300 in a 320-row picture gives clamp(300, 0, 290) = 290. A 400-row
    // line gives 0, and callers then cut the rows to the picture height.
    return line_size > picture_size ? 0 : std::clamp(position, 0, picture_size - line_size);
}

void blend_pixel(const lumo_blend_table& table, uint8_t* pixel, uint8_t alpha, uint8_t blue,
                 uint8_t green, uint8_t red) {
    pixel[0] = table.blend(alpha, blue, pixel[0]);
    pixel[1] = table.blend(alpha, green, pixel[1]);
    pixel[2] = table.blend(alpha, red, pixel[2]);
}

void blend_band(const lumo_blend_table& table, uint8_t* pixel, lumo_bgra_t band) {
    if (band.alpha != 0)
        blend_pixel(table, pixel, band.alpha, band.blue, band.green, band.red);
}

}  // namespace

void lumo_draw_subtitle(uint8_t* bgr, int width_px, int height_px, const lumo_line_bitmap& line,
                        int x, int top_y, lumo_bgrx_t text_color, lumo_bgra_t band_color) {
    const lumo_blend_table& table = lumo_blend();
    const int y0 = fit(top_y, line.height_px, height_px);
    const int rows = std::min(line.height_px, height_px - y0);
    for (int row = 0; row < rows; ++row) {
        uint8_t* pixel = bgr + static_cast<size_t>(y0 + row) * width_px * 3;
        for (int col = 0; col < width_px; ++col, pixel += 3) {
            const int line_col = col - x;
            const uint8_t coverage =
                line_col >= 0 && line_col < line.width_px ? line.at(line_col, row) : 0;
            if (coverage != 0) {
                blend_pixel(table, pixel, coverage, text_color.blue, text_color.green,
                            text_color.red);
            } else {
                blend_band(table, pixel, band_color);
            }
        }
    }
}

void lumo_draw_lyric(uint8_t* bgr, int width_px, int height_px, const lumo_line_bitmap& line, int x,
                     int y, int progress_px, lumo_bgrx_t color_a, lumo_bgrx_t color_b) {
    const lumo_blend_table& table = lumo_blend();
    const int x0 = fit(x, line.width_px, width_px);
    const int y0 = fit(y, line.height_px, height_px);
    const int rows = std::min(line.height_px, height_px - y0);
    const int cols = std::min(line.width_px, width_px - x0);
    // Clamped to the line, so a progress past the end colours every column B and a negative one
    // colours none.
    const int sung = std::clamp(progress_px, 0, line.width_px);
    for (int row = 0; row < rows; ++row) {
        uint8_t* pixel = bgr + (static_cast<size_t>(y0 + row) * width_px + x0) * 3;
        for (int col = 0; col < cols; ++col, pixel += 3) {
            const uint8_t coverage = line.at(col, row);
            // Transparent columns are skipped, so the lyric draws no band and leaves the picture
            // untouched between glyphs.
            if (coverage == 0)
                continue;
            const lumo_bgrx_t& color = col < sung ? color_b : color_a;
            blend_pixel(table, pixel, coverage, color.blue, color.green, color.red);
        }
    }
}
