// The subtitle record of the desktop program turned into the overlay parameters of the
// controller. Pure function.
#pragma once

#include "lumo_msg.h"
#include "lumo_text.h"

// Texts of this many bytes or more are refused.
constexpr uint32_t LUMO_OSD_MAX_TEXT_BYTES = 260;

// Colours reordered to blue, green, red, alpha; the four flag bytes as font size, scrolling,
// direction and speed; top row, passes and text length copied. text points into record.text,
// so the result is valid while record is.
lumo_osd_t lumo_osd_from_record(const tLUMO_UI_OSD& record);
