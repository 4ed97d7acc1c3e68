// Test data made on the spot.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace lumo_test {

// size bytes of noise, the same for the same seed: contents that no transform leaves alike.
inline std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(generator());
    return data;
}

}  // namespace lumo_test
