// A contact sheet of a gauge: the gauge drawn frame by frame as a recipe asks (sheet_recipe.h),
// each frame captioned with what it shows, under the gauge's name. What to show is the recipe's:
// a gauge without one is shown in one frame, as installed.
#pragma once

#include <string>
#include <vector>

#include "tools/preview/drawing/canvas.h"
#include "tools/preview/drawing/preview_session.h"
#include "tools/preview/drawing/sheet_recipe.h"

namespace gauge_preview {

struct SheetFrame {
    std::string caption;
    Canvas picture;
};

// Frames in rows of `columns`, under a title.
Canvas LayOutSheet(const std::string& title, const std::vector<SheetFrame>& frames, std::size_t columns);

// Runs the recipe's steps on the session's gauge and lays out the frames its rows drew, one
// column per sweep step. Throws ModuleCheckFailure where a call into the module broke the host's
// calling convention.
Canvas DrawContactSheet(PreviewSession& session, const SheetRecipe& recipe);

}  // namespace gauge_preview
