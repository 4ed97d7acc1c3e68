/*
 * Builds the blend product table once, on the first call to lumo_blend, through a function-local
 * static; row and column 0 keep the zeros from value-initialisation, and every caller shares the
 * same read-only instance.
 */
#include "lumo_blend.h"

namespace {

lumo_blend_table build_table() {
    lumo_blend_table table{};
    for (int i = 1; i < 256; ++i) {
        for (int j = 1; j < 256; ++j) {
            table.product[i][j] = static_cast<uint8_t>((i * j + 255) >> 8);
        }
    }
    return table;
}

}  // namespace

const lumo_blend_table& lumo_blend() {
    static const lumo_blend_table table = build_table();
    return table;
}
