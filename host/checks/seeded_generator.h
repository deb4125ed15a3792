// A seeded generator whose output is the same on every target and every library, which the
// standard's distributions are not: the fuzz's sessions and the soak's flights draw from it, so that
// a seed names the same run on Linux and on Windows.
#pragma once

#include <cstdint>

namespace gauge_host {

// SplitMix64.
class SeededGenerator {
public:
    explicit SeededGenerator(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t Below(std::uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }
    // A fraction from 0 up to 1, from the top 53 bits: exact in a double on every target.
    double Fraction() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state_;
};

}  // namespace gauge_host
