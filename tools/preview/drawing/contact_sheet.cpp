/*
 * Plays a recipe on a session and lays out the frames it draws. Settings and clicks change the
 * gauge's state in step order, each row draws one frame per sweep column, and LayOutSheet packs
 * the frames into a grid under the gauge's name. The session keeps every variable it is given, so
 * each row shows the effect of all the steps before it.
 */
#include "tools/preview/drawing/contact_sheet.h"

#include <algorithm>
#include <optional>

#include "tools/preview/drawing/caption_text.h"

namespace gauge_preview {

namespace {

constexpr Color kSheetColor{24, 26, 30};
constexpr Color kCaptionColor{222, 222, 222};
constexpr std::int32_t kMargin = 12, kCaptionScale = 2, kCaptionGap = 6;

// The caption of a row that names none (see SheetRow).
CaptionTemplate DefaultCaption(const SheetRecipe& recipe, const SheetClick* click_since_last_row, bool anything_set) {
    // Sweeps with var ids 5 and 9 and a click at (10, 20) give "5=" then 5's value, "  9=" then
    // 9's value, and "  AFTER 10,20".
    CaptionTemplate caption;
    std::string separator;
    for (const SheetSweep& sweep : recipe.sweeps) {
        caption.push_back({separator + std::to_string(sweep.var_id) + "=", CaptionField{.var_id = sweep.var_id}});
        separator = "  ";
    }
    if (click_since_last_row != nullptr)
        caption.push_back({separator + "AFTER " + std::to_string(click_since_last_row->at.x) + "," +
                           std::to_string(click_since_last_row->at.y), std::nullopt});
    if (caption.empty()) caption.push_back({anything_set ? "AS SET" : "AS INSTALLED", std::nullopt});
    return caption;
}

}  // namespace

Canvas LayOutSheet(const std::string& title, const std::vector<SheetFrame>& frames, std::size_t columns) {
    // Each cell is as wide as the widest picture or caption, and as tall as the tallest picture
    // plus a caption line.
    std::int32_t cell_width = 0, picture_height = 0;
    for (const SheetFrame& frame : frames) {
        cell_width = std::max({cell_width, frame.picture.width(), CaptionWidth(frame.caption, kCaptionScale)});
        picture_height = std::max(picture_height, frame.picture.height());
    }
    const std::int32_t line = CaptionHeight(kCaptionScale);
    const std::int32_t cell_height = picture_height + kCaptionGap + line;
    const auto column_count = static_cast<std::int32_t>(std::min(columns, frames.size()));
    // Five frames in rows of 3 give 3 columns and (5 + 2) / 3 = 2 rows; with no frames there are
    // no cells, and the title sets the width.
    const auto row_count = static_cast<std::int32_t>((frames.size() + columns - 1) / columns);
    // At these sizes the title band is 12 + 14 + 12 = 38 pixels tall.
    const std::int32_t top = kMargin + line + kMargin;
    Canvas sheet(std::max(kMargin + column_count * (cell_width + kMargin), 2 * kMargin + CaptionWidth(title, kCaptionScale)),
                 top + row_count * (cell_height + kMargin), kSheetColor);
    DrawCaption(sheet, kMargin, kMargin, title, kCaptionColor, kCaptionScale);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::int32_t x = kMargin + static_cast<std::int32_t>(i % columns) * (cell_width + kMargin);
        const std::int32_t y = top + static_cast<std::int32_t>(i / columns) * (cell_height + kMargin);
        const SheetFrame& frame = frames[i];
        sheet.Paste(frame.picture, x + (cell_width - frame.picture.width()) / 2, y);
        // Captions sit below the tallest picture's height, so the captions of one row share a
        // line.
        DrawCaption(sheet, x + (cell_width - CaptionWidth(frame.caption, kCaptionScale)) / 2,
                    y + picture_height + kCaptionGap, frame.caption, kCaptionColor, kCaptionScale);
    }
    return sheet;
}

Canvas DrawContactSheet(PreviewSession& session, const SheetRecipe& recipe) {
    // Links go in first, so every click in the recipe passes its events on to the linked
    // variables.
    for (const EventLink& link : recipe.links) session.Link(link);
    const int columns = ColumnCount(recipe);
    const auto variable = [&session](std::uint32_t var_id) { return session.Variable(var_id); };
    std::vector<SheetFrame> frames;
    const SheetClick* click_since_last_row = nullptr;
    bool anything_set = false;
    for (const SheetStep& step : recipe.steps) {
        if (const auto* setting = std::get_if<SheetSetting>(&step)) {
            session.SetVariable(setting->var_id, setting->value);
            anything_set = true;
        } else if (const auto* click = std::get_if<SheetClick>(&step)) {
            session.PointAt(click->at.x, click->at.y);
            click_since_last_row = click;
        } else {
            const CaptionTemplate& named = std::get<SheetRow>(step).caption;
            const CaptionTemplate caption = named.empty() ? DefaultCaption(recipe, click_since_last_row, anything_set) : named;
            for (int column = 0; column < columns; ++column) {
                // Sweep variables keep the last column's value after the row is drawn.
                for (const SheetSweep& sweep : recipe.sweeps) session.SetVariable(sweep.var_id, SweepValue(sweep, column));
                frames.push_back({FillCaption(caption, variable), session.Draw()});
            }
            // A click names only the next row; anything_set is never cleared, so every later
            // caption that falls back to the plain wording says AS SET.
            click_since_last_row = nullptr;
        }
    }
    return LayOutSheet(session.gauge_name(), frames, static_cast<std::size_t>(columns));
}

}  // namespace gauge_preview
