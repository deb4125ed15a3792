// The caption under a frame of a contact sheet, made from the host's variables as that frame was
// drawn: text with fields, each field a variable's value in the unit the caption shows it in
// ("OIL {12/10} PSI" shows variable 12 in pounds of 10 units each).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gauge_preview {

// A variable's value divided by `divisor`, written with a plus sign above zero where `plus_sign`.
struct CaptionField {
    std::uint32_t var_id = 0;
    double divisor = 1;
    bool plus_sign = false;
};

// Text, then a field where there is one.
struct CaptionPiece {
    std::string text;
    std::optional<CaptionField> field;
};

using CaptionTemplate = std::vector<CaptionPiece>;

// The number as a caption shows it: to three decimals at most, without trailing zeros, so whole
// values read as whole numbers ("8191", "-50", "0.5"); never "-0".
std::string CaptionNumber(double value, bool plus_sign = false);

// The caption with each field filled in from `variable`, which gives a host variable's value.
std::string FillCaption(const CaptionTemplate& caption, const std::function<double(std::uint32_t)>& variable);

}  // namespace gauge_preview
