// Encoder effort level chosen from the processor: stronger processors get a slower preset.
#pragma once

#include <string>
#include <string_view>

// The level for a processor brand string (the 48 characters of CPUID 0x80000002..4):
// default_level for AMD processors or Intel models that cannot be judged, 1 for Xeon and for
// Core models of the fourth generation name digit or the third hardware generation on, 2 for
// older Core models, 3 for any other maker.
int h264_level_from_brand(std::string_view brand, int default_level);

// The brand string of the processor this runs on ("" when the processor has none).
std::string cpu_brand_string();
