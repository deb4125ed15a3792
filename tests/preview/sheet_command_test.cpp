// `gauge_preview sheet`: the contact sheet is the gauge's frames exactly as `render` draws them in
// each frame's state, laid out under the gauge's name with a caption each, whether the sheet comes
// from options or from a recipe file; the recipes beside the gauges draw the published sheets; a
// wrong option or recipe is told in one line.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "preview_test_support.h"
#include "tools/preview/drawing/contact_sheet.h"

namespace {

using namespace preview_test;
using gauge_preview::LayOutSheet;
using gauge_preview::SheetFrame;

Canvas Render(const std::string& module, const std::vector<std::string>& options) {
    const std::string out = TemporaryPath("sheet_frame.png");
    std::vector<std::string> arguments{"render", BuiltModule(module)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"--out", out});
    const ToolRun run = RunPreviewTool(arguments);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return ReadPng(out);
}

std::vector<std::string> SheetArguments(const std::string& module, const std::vector<std::string>& options,
                                        const std::string& out) {
    std::vector<std::string> arguments{"sheet", BuiltModule(module), "--out", out};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

Canvas Sheet(const std::string& module, const std::vector<std::string>& options) {
    const std::string out = TemporaryPath(module + "_sheet.png");
    const ToolRun run = RunPreviewTool(SheetArguments(module, options, out));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return ReadPng(out);
}

// The recipe kept beside a gauge's source, as its options to `sheet`.
std::vector<std::string> Recipe(const std::string& gauge_folder) {
    return {"--recipe", std::string(GAUGE_SOURCE_DIR) + "/" + gauge_folder + "/preview_sheet.txt"};
}

// A frame the sheet must hold: its caption, and the options that make `render` draw its picture.
struct ExpectedFrame {
    std::string caption;
    std::vector<std::string> render;
};

struct SheetCase {
    std::string name;
    std::string module;
    std::vector<std::string> options;  // to `sheet`
    std::string title;                 // the gauge's name
    std::size_t columns;
    std::vector<ExpectedFrame> frames;  // in order, row by row
};

void PrintTo(const SheetCase& test, std::ostream* out) { *out << test.name; }

class SheetCommand : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetCommand, IsTheRenderedFramesLaidOutWithTheirCaptions) {
    const SheetCase& test = GetParam();
    std::vector<SheetFrame> frames;
    for (const ExpectedFrame& frame : test.frames) frames.push_back({frame.caption, Render(test.module, frame.render)});
    const Canvas expected = LayOutSheet(test.title, frames, test.columns);
    const Canvas drawn = Sheet(test.module, test.options);
    ASSERT_EQ(drawn.width(), expected.width());
    ASSERT_EQ(drawn.height(), expected.height());
    EXPECT_EQ(DifferingPixels(drawn, expected), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetCommand,
    testing::Values(
        SheetCase{"OtherNeedleGaugeSet", "broken_gauge", {"--set", "1=0.25"}, "Broken Gauge", 1,
                  {{"AS SET", {"--set", "1=0.25"}}}},
        // Without a recipe or options, one frame as installed: nothing is swept of itself.
        SheetCase{"QuadrantAsInstalled", "quadrant_gauge", {}, "Varn Throttle Quadrant", 1, {{"AS INSTALLED", {}}}},
        SheetCase{"SecondGaugeOfAModuleAsInstalled", "twin_gauge", {"--gauge", "Twin Right"}, "Twin Right", 1,
                  {{"AS INSTALLED", {"--gauge", "Twin Right"}}}}),
    [](const testing::TestParamInfo<SheetCase>& info) { return info.param.name; });

// The many-frame sheets: each expected frame is a run of `render`, which under Wine is a process
// start of seconds. The sheet's code is the same on both targets, and the published-sheet test
// below holds the DLLs' sheets to the pictures pixel for pixel, so these run on Linux alone.
#if !defined(_WIN32)
// Every lever of the throttle quadrant at one setting, as options to `render`.
std::vector<std::string> Levers(const std::string& setting) {
    std::vector<std::string> options;
    for (const char* var : {"128", "163", "129", "164", "130", "165"}) options.insert(options.end(), {"--set", std::string(var) + "=" + setting});
    return options;
}

const std::vector<std::string> kGate{"--set", "171=2500"};
std::vector<std::string> Gated(std::vector<std::string> options) {
    options.insert(options.begin(), kGate.begin(), kGate.end());
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    ManyFrameSheets, SheetCommand,
    testing::Values(
        // The quadrant's recipe: all six levers together, down, half way and up, in its own captions.
        SheetCase{"QuadrantRecipe", "quadrant_gauge", Recipe("quadrant"), "Varn Throttle Quadrant", 3,
                  {{"LEVERS 0", Levers("0")}, {"LEVERS 8191", Levers("8191")}, {"LEVERS 16383", Levers("16383")}}},
        // The ammeter's sheet in options: a row as set, the switch clicked at its middle, a row
        // after the click; the default captions name the swept variable and the click.
        SheetCase{"AmmeterOptions", "ammeter_gauge",
                  {"--set", "171=2500", "--sweep", "352=-32750..32750:5", "--click", "111,271"}, "Varn Ammeter", 5,
                  {{"352=-32750", Gated({"--set", "352=-32750"})},
                   {"352=-16375", Gated({"--set", "352=-16375"})},
                   {"352=0", Gated({"--set", "352=0"})},
                   {"352=16375", Gated({"--set", "352=16375"})},
                   {"352=32750", Gated({"--set", "352=32750"})},
                   {"352=-32750  AFTER 111,271", Gated({"--set", "352=-32750", "--point", "111,271"})},
                   {"352=-16375  AFTER 111,271", Gated({"--set", "352=-16375", "--point", "111,271"})},
                   {"352=0  AFTER 111,271", Gated({"--set", "352=0", "--point", "111,271"})},
                   {"352=16375  AFTER 111,271", Gated({"--set", "352=16375", "--point", "111,271"})},
                   {"352=32750  AFTER 111,271", Gated({"--set", "352=32750", "--point", "111,271"})}}},
        // Another author's needle gauge (its input, variable 1, from 0 to 1), swept over values
        // that are not whole, then clicked.
        SheetCase{"OtherNeedleGaugeSweptAndClicked", "broken_gauge", {"--sweep", "1=0..1:3", "--click", "4,4"},
                  "Broken Gauge", 3,
                  {{"1=0", {"--set", "1=0"}},
                   {"1=0.5", {"--set", "1=0.5"}},
                   {"1=1", {"--set", "1=1"}},
                   {"1=0  AFTER 4,4", {"--set", "1=0", "--point", "4,4"}},
                   {"1=0.5  AFTER 4,4", {"--set", "1=0.5", "--point", "4,4"}},
                   {"1=1  AFTER 4,4", {"--set", "1=1", "--point", "4,4"}}}}),
    [](const testing::TestParamInfo<SheetCase>& info) { return info.param.name; });
#endif

// The sheets shown in the README are the ones the built modules draw now from the recipes beside
// their sources, pixel for pixel: the same picture from the shared object and from the DLL.
TEST(SheetRecipes, EachRecipeDrawsThePublishedSheet) {
    for (const char* gauge : {"quadrant", "ammeter"}) {
        SCOPED_TRACE(gauge);
        const std::string module = std::string(gauge) + "_gauge";
        const Canvas published = ReadPng(std::string(GAUGE_SOURCE_DIR) + "/docs/preview/" + module + ".png");
        const Canvas drawn = Sheet(module, Recipe(gauge));
        ASSERT_EQ(drawn.width(), published.width());
        ASSERT_EQ(drawn.height(), published.height());
        EXPECT_EQ(DifferingPixels(drawn, published), 0);
    }
}

// A recipe that cannot be used fails the command in one line naming the file (and the line at
// fault), status 1, as a module that cannot be used does; a wrong command line gets status 2, its
// one line and the usage. The in-process suite holds every rule; these are the tool's answers.
TEST(SheetRecipes, AWrongRecipeOrOptionIsToldInOneLine) {
    const std::string recipe = TemporaryPath("sheet_recipe.txt");
    const struct {
        const char* what;
        const char* recipe_text;  // written to `recipe` where not null
        std::vector<std::string> options;
        int exit_code;
        std::string first_line_begins;
    } kCases[] = {
        {"a directive the recipe does not know", "# a sweep\nswep 1=0..1:3\nrow\n", {"--recipe", recipe}, 1,
         "gauge_preview: " + recipe + ":2: "},
        {"a recipe given with options", "row\n", {"--recipe", recipe, "--set", "1=0"}, 2, "gauge_preview: --recipe "},
// One answer of each status under Wine, where each is a process start of seconds; the rest on Linux.
#if !defined(_WIN32)
        {"a recipe that draws no row", "sweep 1=0..1:3\n", {"--recipe", recipe}, 1, "gauge_preview: " + recipe + ": "},
        {"a recipe that is not there", nullptr, {"--recipe", recipe + ".absent"}, 1,
         "gauge_preview: " + recipe + ".absent: "},
        {"more steps than a sweep takes", nullptr, {"--sweep", "1=0..1:17"}, 2, "gauge_preview: --sweep: "},
        {"sweeps that do not move together", nullptr, {"--sweep", "1=0..1:3", "--sweep", "2=0..1:4"}, 2,
         "gauge_preview: variable 2 "},
        {"render's pointing option", nullptr, {"--point", "4,4"}, 2, "gauge_preview: \"--point\" "},
#endif
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.what);
        if (test.recipe_text != nullptr) std::ofstream(recipe, std::ios::binary) << test.recipe_text;
        const ToolRun run = RunPreviewTool(SheetArguments("broken_gauge", test.options, TemporaryPath("wrong_sheet.png")));
        EXPECT_EQ(run.exit_code, test.exit_code) << run.output;
        EXPECT_EQ(run.output.rfind(test.first_line_begins, 0), 0u) << run.output;
        const std::size_t first_line_end = run.output.find('\n');
        if (test.exit_code == 1) EXPECT_EQ(first_line_end + 1, run.output.size()) << run.output;
        else EXPECT_EQ(run.output.compare(first_line_end, 8, "\n\nusage:"), 0) << run.output;
    }
}

}  // namespace
