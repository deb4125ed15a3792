// A contact sheet's recipe file: plain text, one directive per line, run from the top. Blank lines
// and lines whose first character (after spaces) is '#' are skipped; a directive is its name, then
// its value, written as the option of the same name writes it:
//   set VAR=VALUE                 sets a host variable
//   sweep VAR=FROM..TO[:STEPS]    a column per step; sweeps move together and come before any row
//   click X,Y                     points at a background pixel, as --click does
//   link EVENT=VAR                the module's event sets the variable, as the simulator would
//   row [CAPTION]                 draws one frame per column, captioned: the text as written, each
//                                 {VAR} the variable's value in that frame, {VAR/DIVISOR} that
//                                 divided (a unit of DIVISOR of the variable's units), a '+' after
//                                 '{' marks values above zero; no CAPTION, the default (sheet_recipe.h)
// A recipe draws at least one row.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "tools/preview/drawing/sheet_recipe.h"

namespace gauge_preview {

// Far more than any sheet needs; a file this large is not a recipe.
inline constexpr std::size_t kLargestRecipeFile = 64 * 1024;

// What is wrong, in one line beginning with the file's name, and with the line's number where one
// line is at fault.
struct RecipeFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws RecipeFileError.
SheetRecipe ReadSheetRecipeFile(const std::string& path);

// The recipe in `text`, read as the file `file_name`. Throws RecipeFileError.
SheetRecipe ParseSheetRecipe(const std::string& text, const std::string& file_name);

}  // namespace gauge_preview
