// The x87 control word of the calling thread. A host may leave any precision in it when it calls
// a module; the behaviour checks and the tests set each one to show that the module's arithmetic
// does not depend on it.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace gauge_host {

inline constexpr std::uint16_t kX87Extended = 0x37F;  // 64-bit significand: a 32-bit Linux program's start
inline constexpr std::uint16_t kX87Double = 0x27F;    // 53-bit significand: a Windows thread's start
inline constexpr std::uint16_t kX87Single = 0x07F;    // 24-bit significand

inline std::uint16_t X87ControlWord() {
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline void SetX87ControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word) : "memory"); }

// Runs `call` with the control word set to `word`, and restores the caller's afterwards.
template <class Call>
auto WithX87ControlWord(std::uint16_t word, Call&& call) {
    const std::uint16_t saved = X87ControlWord();
    SetX87ControlWord(word);
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        SetX87ControlWord(saved);
    } else {
        auto result = call();
        SetX87ControlWord(saved);
        return result;
    }
}

// Whether this processor rounds a 64-bit float to the precision in the control word as it loads it
// onto the x87 stack. Hardware loads exactly; an emulator may round (qemu 7.2 does), and then a
// double returned in ST0 under single precision arrives with 24 significant bits.
inline bool X87LoadsRoundToPrecision() {
    const double exact = 1.0 + 0x1p-40;  // needs more than 24 significant bits
    double loaded = 0;
    WithX87ControlWord(kX87Single, [&] { asm volatile("fldl %1\n\tfstpl %0" : "=m"(loaded) : "m"(exact)); });
    return loaded != exact;
}

// A value as an x87 load under single precision leaves it where loads round: the significand to
// 24 bits, to nearest, ties to even; the exponent's range is the register's, far beyond a float's.
inline double RoundedToSinglePrecision(double value) {
    if (!std::isfinite(value) || value == 0) return value;
    int exponent = 0;
    const double significand = std::frexp(value, &exponent);
    return std::ldexp(std::nearbyint(std::ldexp(significand, 24)), exponent - 24);
}

}  // namespace gauge_host
