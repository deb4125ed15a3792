/*
 * Turns numbers, points and module texts into the strings the reports print, with one function for
 * each format. The hex and number functions print through snprintf into small stack buffers.
 * CallTimeText builds on NumberText. MarkupText uses a local UTF-8 check to decide, byte by byte,
 * what passes through unchanged, what becomes an entity and what becomes U+FFFD. No function keeps
 * any state, so they can be called in any order.
 */
#include "host/core/text_format.h"

#include <cstdio>
#include <string>

namespace gauge_host {

std::string HexText(std::uint32_t value, int digits, LetterCase letters) {
    char text[16];
    // The `*` width takes `digits` as the least number of digits, so with 0 nothing is padded:
    // 0x1011C prints as "0x1011c", and with 8 digits as "0x0001011c".
    std::snprintf(text, sizeof text, letters == LetterCase::Upper ? "0x%0*lX" : "0x%0*lx", digits, static_cast<unsigned long>(value));
    return text;
}

std::string Hex64Text(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Only the low 32 bits are printed, always as eight lowercase digits, so 0x804a000 reads
// "0x0804a000".
std::string AddressText(std::uintptr_t address) { return HexText(static_cast<std::uint32_t>(address), 8); }

std::string PointText(PixelPos point) { return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")"; }

std::string NumberText(double value, int significant_digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", significant_digits, value);
    return text;
}

std::string CallTimeText(double seconds) {
    // Rounded to three digits first, so that 999.7 µs is told as 1 ms, not as 1e+03 µs.
    const double rounded = std::stod(NumberText(seconds, 3));
    // Example: 0.0009997 s prints as "0.001" under %g and parses back as 0.001. That passes the
    // 1e-3 test, so it reads "1 ms".
    if (rounded >= 1) return NumberText(rounded, 3) + " s";
    if (rounded >= 1e-3) return NumberText(rounded * 1e3, 3) + " ms";
    // The two bytes are the UTF-8 encoding of the micro sign.
    return NumberText(rounded * 1e6, 3) + " \xC2\xB5s";
}

std::string PrintableText(const std::string& text) {
    std::string printable;
    for (unsigned char character : text) {
        // The backslash is escaped as well, so every \x in the output comes from this loop and
        // never from the text itself.
        if (character >= 0x20 && character < 0x7F && character != '\\') {
            printable.push_back(static_cast<char>(character));
            continue;
        }
        char escaped[8];
        // Each escaped byte gives exactly four characters: a newline (0x0a) becomes \x0a, and a
        // backslash becomes \x5c.
        std::snprintf(escaped, sizeof escaped, "\\x%02x", character);
        printable += escaped;
    }
    return printable;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at` (shortest form, no surrogate, at most
// U+10FFFF, not U+FFFE or U+FFFF, which XML refuses), or 0 where the byte starts none.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
    // Reads without bounds. byte(0) relies on the caller passing at < size, and higher offsets are
    // read only after the length check below.
    const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
    const unsigned char lead = byte(0);
    // Lead bytes C0, C1 and F5 to FF, and the continuation bytes 80 to BF, start no sequence and
    // give 0. C0 and C1 could only begin an overlong two-byte form.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // 0x7F >> length keeps the payload bits of the lead byte: five for a two-byte lead, four for
    // three, three for four. For C3 A9: 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
    std::uint32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t offset = 1; offset < length; ++offset) {
        if ((byte(offset) & 0xC0) != 0x80) return 0;
        code_point = code_point << 6 | (byte(offset) & 0x3F);
    }
    // Indexed by length. A three-byte sequence that decodes below 0x800 could have been written
    // shorter, so it is refused as overlong.
    const std::uint32_t shortest_from[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < shortest_from[length] || surrogate || code_point > 0x10FFFF || code_point == 0xFFFE ||
        code_point == 0xFFFF)
        return 0;
    return length;
}

}  // namespace

std::string MarkupText(const std::string& text) {
    std::string escaped;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            // One replacement per bad byte, after which the scan resumes at the very next byte. A
            // sequence cut short at the end of the text therefore gives one U+FFFD for each byte
            // left.
            escaped += "\xEF\xBF\xBD";  // U+FFFD, the replacement character
            ++at;
            continue;
        }
        // A well-formed multibyte sequence cannot hold any of the ASCII characters markup reacts
        // to, so it is copied unchanged.
        if (length > 1) {
            escaped.append(text, at, length);
            at += length;
            continue;
        }
        const char character = text[at++];
        switch (character) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            // Newline and tab become character references so they survive in a quoted attribute,
            // where XML would otherwise normalise them to spaces.
            case '\n': escaped += "&#10;"; break;
            case '\t': escaped += "&#9;"; break;
            // Other bytes below 0x20, carriage return among them, become '?'. DEL (0x7F) and
            // printable ASCII pass through unchanged.
            default: escaped += static_cast<unsigned char>(character) < 0x20 ? '?' : character;
        }
    }
    return escaped;
}

}  // namespace gauge_host
