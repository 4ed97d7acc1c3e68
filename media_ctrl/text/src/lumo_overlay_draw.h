// Blending a rendered line into a top-down 24-bit BGR picture. Pure functions: they touch only the
// picture rows the line covers and allocate nothing.
#pragma once

#include <cstdint>

#include "lumo_line_layout.h"
#include "lumo_text.h"

// Subtitle: the band colour (with its alpha) across every covered picture row, the text colour
// blended with the coverage where the line has ink. The line's left column is x (may be
// negative); top_y is clamped so that the line fits into the picture.
void lumo_draw_subtitle(uint8_t* bgr, int width_px, int height_px, const lumo_line_bitmap& line,
                        int x, int top_y, lumo_bgrx_t text_color, lumo_bgra_t band_color);

// Lyric: columns left of progress_px in colour B, the rest in colour A, each blended with the
// coverage; empty coverage leaves the picture unchanged. x and y are clamped so that the line fits.
void lumo_draw_lyric(uint8_t* bgr, int width_px, int height_px, const lumo_line_bitmap& line, int x,
                     int y, int progress_px, lumo_bgrx_t color_a, lumo_bgrx_t color_b);
