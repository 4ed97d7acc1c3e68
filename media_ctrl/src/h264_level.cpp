/*
 * Picks an encoder level from the brand string read through CPUID. The string is split at spaces,
 * and the word starting with 'i' after "Intel" is judged by its first digit and by the digit after
 * its hyphen.
 */
#include "h264_level.h"

#include <cpuid.h>

#include <cstring>

namespace {

constexpr int kStrongCpuLevel = 1;
constexpr int kMediumCpuLevel = 2;
constexpr int kUnknownMakerLevel = 3;

// The word that starts at pos (up to the next space or the end).
std::string_view word_at(std::string_view text, size_t pos) {
    const size_t end = text.find(' ', pos);
    return text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

// Level of a Core model name without its leading 'i' ("5-2400", "3-3220").
int level_of_core_model(std::string_view model) {
    // Example: "5-2400" starts with '5', which is above '3', so the level is 1.
    if (!model.empty() && model[0] > '3')
        return kStrongCpuLevel;
    const size_t hyphen = model.find('-');
    // Example: "3-3220" has '3' after the hyphen and gets level 1; "3-2100" has '2' and falls
    // through to 2.
    if (hyphen != std::string_view::npos && hyphen + 1 < model.size() && model[hyphen + 1] >= '3')
        return kStrongCpuLevel;
    return kMediumCpuLevel;
}

}  // namespace

int h264_level_from_brand(std::string_view brand, int default_level) {
    // AMD is tested first, so an AMD brand never reaches the Xeon or Intel parsing.
    if (brand.find("AMD") != std::string_view::npos)
        return default_level;
    if (brand.find("Xeon(R)") != std::string_view::npos)
        return kStrongCpuLevel;
    const size_t intel = brand.find("Intel");
    if (intel == std::string_view::npos)
        return kUnknownMakerLevel;

    const size_t first_space = brand.find(' ', intel);
    if (first_space == std::string_view::npos)
        return kUnknownMakerLevel;
    const size_t second_space = brand.find(' ', first_space + 1);
    if (second_space == std::string_view::npos)
        return kUnknownMakerLevel;

    // For "Intel(R) Core(TM) i5-2400", the spaces after "Intel(R)" and "Core(TM)" lead to
    // "i5-2400". Without the 'i', one more word is tried: "Intel(R) Pentium(R) CPU G620" gives
    // "CPU", then "G620", so default_level.
    std::string_view model = word_at(brand, second_space + 1);
    if (model.empty() || model[0] != 'i') {
        const size_t next_space = brand.find(' ', second_space + 1);
        if (next_space == std::string_view::npos)
            return default_level;
        model = word_at(brand, next_space + 1);
        if (model.empty() || model[0] != 'i')
            return default_level;
    }
    return level_of_core_model(model.substr(1));
}

std::string cpu_brand_string() {
    unsigned int highest = __get_cpuid_max(0x80000000u, nullptr);
    if (highest < 0x80000004u)
        return {};
    // Holds 48 brand bytes from three leaves of 16 plus a zero terminator; the string stops at the
    // first zero byte.
    char brand[49] = {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
        unsigned int regs[4] = {};
        __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
        std::memcpy(brand + leaf * 16, regs, sizeof regs);
    }
    return std::string(brand);
}
