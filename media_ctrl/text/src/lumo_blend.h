// Alpha blending of 8-bit colour components through a product table.
#pragma once

#include <cstdint>

// T[i][j] = (i*j + 255) >> 8 for i and j from 1 to 255, 0 when either is 0.
struct lumo_blend_table {
    uint8_t product[256][256];

    // Blends colour component c with coverage (or alpha) a into picture byte p.
    uint8_t blend(uint8_t a, uint8_t c, uint8_t p) const {
        return static_cast<uint8_t>(product[a][c] + product[255 - a][p]);
    }
};

// The process-wide table, built on first use; read-only afterwards, so any thread may use it.
const lumo_blend_table& lumo_blend();
