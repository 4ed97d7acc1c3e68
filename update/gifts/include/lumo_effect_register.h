// Registration of finished AR items (type 1) and special effects (type 4) in the effect
// category folders the service reads ("arbk", and "bro", "kit", "light", "bea", "full" by the
// effect's kind): the big file is copied to <folder>/<n>, the small one to <folder>/res/<n>.png,
// and the entry "[<category><n>]", "res/<n>.png", the name, n is appended to <folder>/eff.db,
// n being one more than the number on the catalogue's last line. The catalogue grows by writing
// a new file and renaming it over the old one, so a reader never sees half an entry.
#pragma once

#include <string>

#include "lumo_mission_store.h"

// The category folder of an item ("arbk", "bro", ...), nullptr when it has none.
const char* lumo_effect_category(int type, int spe_type);

// 0 when the item is registered (or, as a catalogue whose last number cannot be read, counted
// as registered without writing); -1 when it cannot be (no category, missing files, empty
// name, a folder or file that cannot be written).
int lumo_register_effect(const std::string& data_dir, const lumo_mission_item& item);
