/*
 * Builds and checks sheet recipes. The first sweep's steps fix the column count that AddRow bounds
 * the sheet by, so every sweep must come before any row. SheetRecipeFromOptions adds sweeps,
 * settings and rows in that order, and SweepValue gives each column's value.
 */
#include "tools/preview/drawing/sheet_recipe.h"

#include <algorithm>
#include <cmath>

namespace gauge_preview {

void AddSweep(SheetRecipe& recipe, const SheetSweep& sweep) {
    const std::string variable = "variable " + std::to_string(sweep.var_id);
    // A row already counted against the frame limit at one column count would take more frames
    // once a later sweep added columns.
    if (RowCount(recipe) > 0) throw SheetRecipeError(variable + " is swept after a row: sweeps make the columns of every row");
    for (const SheetSweep& earlier : recipe.sweeps) {
        if (earlier.var_id == sweep.var_id) throw SheetRecipeError(variable + " is swept twice");
        // Each sweep is checked against every earlier one, so all of them share the first sweep's
        // steps.
        if (earlier.steps != sweep.steps)
            throw SheetRecipeError(variable + " is swept in " + std::to_string(sweep.steps) + " steps, variable " +
                                   std::to_string(earlier.var_id) + " in " + std::to_string(earlier.steps) +
                                   ": sweeps move together");
    }
    recipe.sweeps.push_back(sweep);
}

void AddRow(SheetRecipe& recipe, const SheetRow& row) {
    const int columns = ColumnCount(recipe), rows = RowCount(recipe) + 1;
    // `rows` counts the new row. With 16 columns and 4 rows already, 5 x 16 = 80 frames exceed 64,
    // so the call throws and leaves the recipe unchanged.
    if (rows * columns > kMaxSheetFrames)
        throw SheetRecipeError("a sheet has at most " + std::to_string(kMaxSheetFrames) + " frames: " +
                               std::to_string(rows) + " rows of " + std::to_string(columns) + " are " + std::to_string(rows * columns));
    recipe.steps.push_back(row);
}

int RowCount(const SheetRecipe& recipe) {
    return static_cast<int>(std::count_if(recipe.steps.begin(), recipe.steps.end(),
                                          [](const SheetStep& step) { return std::holds_alternative<SheetRow>(step); }));
}

int ColumnCount(const SheetRecipe& recipe) { return recipe.sweeps.empty() ? 1 : recipe.sweeps.front().steps; }

SheetRecipe SheetRecipeFromOptions(const std::vector<std::pair<std::uint32_t, double>>& settings,
                                   const std::vector<EventLink>& links, const std::vector<SheetSweep>& sweeps,
                                   const std::vector<PixelPos>& clicks) {
    SheetRecipe recipe;
    recipe.links = links;
    for (const SheetSweep& sweep : sweeps) AddSweep(recipe, sweep);
    // Settings go before the first row, so its frame already shows them.
    for (const auto& [var_id, value] : settings) recipe.steps.push_back(SheetSetting{var_id, value});
    AddRow(recipe, {});
    for (const PixelPos& click : clicks) {
        recipe.steps.push_back(SheetClick{click});
        AddRow(recipe, {});
    }
    return recipe;
}

double SweepValue(const SheetSweep& sweep, int column) {
    // For 0..10 in 4 steps, column 1 travels 10 x 1 / 3 = 3.33, cut to 3. For 10..0 it travels
    // -3.33, cut to -3, giving 7, so the value is cut toward `from` either way.
    const double travelled = (sweep.to - sweep.from) * column / (sweep.steps - 1);
    const bool whole = std::floor(sweep.from) == sweep.from && std::floor(sweep.to) == sweep.to &&
                       std::abs(sweep.to - sweep.from) >= sweep.steps - 1;
    return sweep.from + (whole ? std::trunc(travelled) : travelled);
}

}  // namespace gauge_preview
