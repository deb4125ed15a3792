/*
 * Turns caption templates into text: each piece's own text, then its field's variable divided by
 * the field's divisor, as CaptionNumber writes it.
 */
#include "tools/preview/drawing/sheet_caption.h"

#include <cstdio>

namespace gauge_preview {

std::string CaptionNumber(double value, bool plus_sign) {
    char digits[512];
    std::snprintf(digits, sizeof digits, "%.3f", value);
    std::string text = digits;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    // A small negative value prints as "-0.000", which the trimming above leaves as "-0"; it reads
    // as plain 0, so it also takes no plus sign.
    if (text == "-0") text = "0";
    if (plus_sign && text != "0" && text.front() != '-') text.insert(text.begin(), '+');
    return text;
}

std::string FillCaption(const CaptionTemplate& caption, const std::function<double(std::uint32_t)>& variable) {
    std::string text;
    for (const CaptionPiece& piece : caption) {
        text += piece.text;
        if (piece.field) text += CaptionNumber(variable(piece.field->var_id) / piece.field->divisor, piece.field->plus_sign);
    }
    return text;
}

}  // namespace gauge_preview
