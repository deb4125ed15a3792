// How the host and the tools write numbers, points and module texts: one home for each format,
// so a value reads the same in every report that prints it.
#pragma once

#include <cstdint>
#include <string>

#include "gauge_frame/gauge_frame.h"

namespace gauge_host {

enum class LetterCase { Lower, Upper };

// "0x" and the hexadecimal digits, at least `digits` of them (zeros in front): HexText(0x1011C)
// is "0x1011c", HexText(0x1011C, 8, LetterCase::Upper) "0x0001011C".
std::string HexText(std::uint32_t value, int digits = 0, LetterCase letters = LetterCase::Lower);
// "0x" and all sixteen hexadecimal digits of a 64-bit word: a seed, a digest.
std::string Hex64Text(std::uint64_t value);

// "0x0804a000", the way the tools print addresses.
std::string AddressText(std::uintptr_t address);

// "(103, 244)".
std::string PointText(PixelPos point);

// The shortest decimal of at most `significant_digits` digits: 17 gives a double back exactly.
std::string NumberText(double value, int significant_digits);

// A call's time in three significant digits in µs, ms or s: "0.52 µs", "850 µs", "1.25 ms", "2 s".
std::string CallTimeText(double seconds);

// A text read from a module as the tools print it: every byte outside printable ASCII as \xNN.
std::string PrintableText(const std::string& text);

// A text as XML or HTML text or a quoted attribute value, for reports a browser or a CI server
// reads: the characters markup gives a meaning escaped, a control character XML 1.0 cannot carry
// as a question mark, and a byte that is no part of well-formed UTF-8 as U+FFFD, so a module's
// bytes can neither add markup nor make the document unreadable.
std::string MarkupText(const std::string& text);

}  // namespace gauge_host
