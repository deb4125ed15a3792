// What a contact sheet shows, as data: the sweeps that make its columns, and the steps that make
// its rows. The steps run in order: a setting changes a host variable, a click points at a
// background pixel (the module's events reaching the variables linked to them), and a row draws
// one frame per column, every sweep at that column's value. The same recipe comes from a recipe
// file or from the sheet's options; nothing in it is known of any one gauge.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "gauge_frame/gauge_frame.h"
#include "tools/preview/drawing/preview_session.h"
#include "tools/preview/drawing/sheet_caption.h"

namespace gauge_preview {

// A frame is a whole gauge (up to 1024 x 1024 pixels), so the sheet's size is bounded in frames:
// 64 of the largest gauge are about as many pixels as the largest picture the preview draws.
inline constexpr int kMinSweepSteps = 2, kMaxSweepSteps = 16, kMaxSheetFrames = 64;

// Variable `var_id` from `from` to `to` in `steps` (2 to 16) evenly spaced values, both ends
// included.
struct SheetSweep {
    std::uint32_t var_id = 0;
    double from = 0;
    double to = 0;
    int steps = kMinSweepSteps;
};

struct SheetSetting {
    std::uint32_t var_id = 0;
    double value = 0;
};

struct SheetClick {
    PixelPos at{};
};

// A row's caption, or the default caption where it is empty: each swept variable as VAR=VALUE,
// then "AFTER X,Y" where a click came since the row before; "AS INSTALLED" (or "AS SET", after a
// setting) where that says nothing.
struct SheetRow {
    CaptionTemplate caption;
};

using SheetStep = std::variant<SheetSetting, SheetClick, SheetRow>;

struct SheetRecipe {
    std::vector<SheetSweep> sweeps;  // all move together: one column per step
    std::vector<EventLink> links;    // events of the module that set a variable, as the simulator would
    std::vector<SheetStep> steps;    // in order
};

// A sheet rule broken; the message names the variable or the count, and whoever read the recipe
// says where it stands.
struct SheetRecipeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Adds a sweep; throws SheetRecipeError where its steps differ from the first sweep's, where its
// variable is swept already, or where a row has been drawn before it.
void AddSweep(SheetRecipe& recipe, const SheetSweep& sweep);

// Adds a row; throws SheetRecipeError where its frames would take the sheet past 64.
void AddRow(SheetRecipe& recipe, const SheetRow& row);

int RowCount(const SheetRecipe& recipe);

// The frames in each row: the sweeps' steps, or 1 where nothing is swept.
int ColumnCount(const SheetRecipe& recipe);

// The sheet the options ask for: the settings, then a row, then a click and a row for each click.
// With none of them, one frame as installed. Throws SheetRecipeError as AddSweep and AddRow do.
SheetRecipe SheetRecipeFromOptions(const std::vector<std::pair<std::uint32_t, double>>& settings,
                                   const std::vector<EventLink>& links, const std::vector<SheetSweep>& sweeps,
                                   const std::vector<PixelPos>& clicks);

// The sweep's value in `column` (0 to steps - 1). Most host variables are whole, so a sweep
// between whole numbers whose steps are a unit or more apart stays on whole numbers, each value
// cut toward `from`: 0..10 in 4 steps is 0, 3, 6 and 10. A finer sweep keeps its fractions: 0..1
// in 3 steps is 0, 0.5 and 1.
double SweepValue(const SheetSweep& sweep, int column);

}  // namespace gauge_preview
