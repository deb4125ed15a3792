#include "host/core/text_format.h"

#include <cstdio>

namespace gauge_host {

std::string HexText(std::uint32_t value, int digits, LetterCase letters) {
    char text[16];
    std::snprintf(text, sizeof text, letters == LetterCase::Upper ? "0x%0*lX" : "0x%0*lx", digits, static_cast<unsigned long>(value));
    return text;
}

std::string AddressText(std::uintptr_t address) { return HexText(static_cast<std::uint32_t>(address), 8); }

std::string PointText(PixelPos point) { return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")"; }

std::string NumberText(double value, int significant_digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", significant_digits, value);
    return text;
}

std::string PrintableText(const std::string& text) {
    std::string printable;
    for (unsigned char character : text) {
        if (character >= 0x20 && character < 0x7F && character != '\\') {
            printable.push_back(static_cast<char>(character));
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", character);
        printable += escaped;
    }
    return printable;
}

}  // namespace gauge_host
