// A contact sheet's recipe read in-process: what a recipe file makes of a sheet, each line a
// recipe refuses with where it stands, the file's size limit, the sweep's values and the numbers
// in captions.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "tools/preview/cli/sheet_recipe_file.h"

namespace {

using gauge_preview::CaptionNumber;
using gauge_preview::FillCaption;
using gauge_preview::kLargestRecipeFile;
using gauge_preview::ParseSheetRecipe;
using gauge_preview::ReadSheetRecipeFile;
using gauge_preview::RecipeFileError;
using gauge_preview::SheetClick;
using gauge_preview::SheetRecipe;
using gauge_preview::SheetRow;
using gauge_preview::SheetSetting;
using gauge_preview::SheetSweep;
using gauge_preview::SweepValue;

// A caption filled in with variable 40 at 1250 and every other variable at 0.
std::string Filled(const SheetRow& row) {
    return FillCaption(row.caption, [](std::uint32_t var_id) { return var_id == 40 ? 1250.0 : 0.0; });
}

// The text mixes a comment, a blank line, a CRLF ending and spaces around a directive, so the test
// also checks that these are skipped and do not count as steps.
TEST(SheetRecipeFile, RunsItsDirectivesInOrder) {
    const SheetRecipe recipe = ParseSheetRecipe(
        "# A comment, a blank line, and spaces around a directive are skipped.\n"
        "\n"
        "  set 0x20=2500  \r\n"
        "link 0x1011C=41\n"
        "sweep 40=-1250..1250:5\n"
        "sweep 41=0..16383:5\n"
        "row FLOW {+40/125} L  {41/0.5}\n"
        "click 111,-3\n"
        "row\n",
        "sheet.txt");
    // Sweeps and links are collected into their own lists, each in the order written, and are not
    // steps.
    ASSERT_EQ(recipe.sweeps.size(), 2u);
    EXPECT_EQ(recipe.sweeps[0].var_id, 40u);
    EXPECT_EQ(recipe.sweeps[0].from, -1250);
    EXPECT_EQ(recipe.sweeps[0].to, 1250);
    // The ":5" after the range is the sweep's step count.
    EXPECT_EQ(recipe.sweeps[1].steps, 5);
    ASSERT_EQ(recipe.links.size(), 1u);
    EXPECT_EQ(recipe.links[0].event_id, 0x1011Cu);
    EXPECT_EQ(recipe.links[0].var_id, 41u);
    // Only set, row and click become steps, kept in file order: setting, row, click, row.
    ASSERT_EQ(recipe.steps.size(), 4u);
    const auto& setting = std::get<SheetSetting>(recipe.steps[0]);
    EXPECT_EQ(setting.var_id, 0x20u);
    EXPECT_EQ(setting.value, 2500);
    // Worked through Filled: {+40/125} gives 1250/125 = 10, written with its plus sign as "+10",
    // and {41/0.5} gives 0/0.5 = 0, written "0"; the text between fields, including the two spaces
    // after L, is kept as written.
    EXPECT_EQ(Filled(std::get<SheetRow>(recipe.steps[1])), "FLOW +10 L  0");
    const auto& click = std::get<SheetClick>(recipe.steps[2]);
    // A click's coordinates may be negative.
    EXPECT_EQ(click.at.x, 111);
    EXPECT_EQ(click.at.y, -3);
    EXPECT_TRUE(std::get<SheetRow>(recipe.steps[3]).caption.empty());  // the default caption, drawn by the sheet
}

// The limits at their edge on the side that passes: 2 and 16 steps, 64 frames.
TEST(SheetRecipeFile, TakesEachLimitAtItsEdge) {
    // Two steps is the fewest a sweep takes; the SweepOfOneStep case refuses 1.
    EXPECT_EQ(ParseSheetRecipe("sweep 1=0..1:2\nrow\n", "sheet.txt").sweeps[0].steps, 2);
    // Sixteen steps times four rows makes 64 frames, the most a sheet takes; SixtyFiveFrames
    // refuses 13 steps times 5 rows.
    EXPECT_EQ(ParseSheetRecipe("sweep 1=0..1:16\nrow\nrow\nrow\nrow\n", "sheet.txt").steps.size(), 4u);
}

struct RefusedRecipe {
    const char* name;
    const char* text;
    int line;  // the line at fault; 0 where the whole file is
};

// Lets gtest show the case by its name rather than by its bytes.
void PrintTo(const RefusedRecipe& recipe, std::ostream* out) { *out << recipe.name; }

class RecipeRefused : public testing::TestWithParam<RefusedRecipe> {};

// One line, beginning with the file's name and the line's number where one line is at fault.
TEST_P(RecipeRefused, SaysWhere) {
    const RefusedRecipe& recipe = GetParam();
    const std::string where = recipe.line == 0 ? "sheet.txt: " : "sheet.txt:" + std::to_string(recipe.line) + ": ";
    try {
        // The name passed here is the one the message must begin with.
        ParseSheetRecipe(recipe.text, "sheet.txt");
        // Reached only when the recipe was accepted, which every case here must not be.
        FAIL() << "taken";
    } catch (const RecipeFileError& error) {
        const std::string message = error.what();
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(message.rfind(where, 0), 0u) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RecipeRefused,
    testing::Values(RefusedRecipe{"Empty", "", 0}, RefusedRecipe{"NoRow", "# only a setting\nset 1=2\n", 0},
                    RefusedRecipe{"UnknownDirective", "swep 1=0..1\nrow\n", 1},
                    RefusedRecipe{"DirectiveInCapitals", "row\nSET 1=2\n", 2},
                    RefusedRecipe{"SettingWithoutValue", "set 1\nrow\n", 1},
                    RefusedRecipe{"SettingNotFinite", "# infinity\nset 1=inf\nrow\n", 2},
                    RefusedRecipe{"SettingAndMore", "set 1=2 3\nrow\n", 1},
                    RefusedRecipe{"VariableNot32Bit", "set 0x100000000=1\nrow\n", 1},
                    RefusedRecipe{"SweepWithoutRange", "sweep 1=0:3\nrow\n", 1},
                    RefusedRecipe{"SweepOfOneStep", "sweep 1=0..1:1\nrow\n", 1},
                    RefusedRecipe{"SweepOfSeventeenSteps", "sweep 1=0..1:17\nrow\n", 1},
                    RefusedRecipe{"SweepStepsEmpty", "sweep 1=0..1:\nrow\n", 1},
                    RefusedRecipe{"SweepTwice", "sweep 1=0..1\nsweep 1=0..2\nrow\n", 2},
                    RefusedRecipe{"SweepsOutOfStep", "sweep 1=0..1:3\nsweep 2=0..1:4\nrow\n", 2},
                    RefusedRecipe{"SweepAfterARow", "row\nsweep 1=0..1\n", 2},
                    RefusedRecipe{"SixtyFiveFrames", "sweep 1=0..1:13\nrow\nrow\nrow\nrow\nrow\nrow\n", 6},
                    RefusedRecipe{"ClickNot32Bit", "click 2147483648,0\nrow\n", 1},
                    RefusedRecipe{"LinkWithoutVariable", "link 0x1011C\nrow\n", 1},
                    RefusedRecipe{"FieldNotClosed", "row A {1\n", 1}, RefusedRecipe{"BraceNotOpened", "row A } B\n", 1},
                    RefusedRecipe{"FieldNotAVariable", "row {x}\n", 1},
                    RefusedRecipe{"FieldDividedByZero", "row {1/0}\n", 1}),
    [](const testing::TestParamInfo<RefusedRecipe>& info) { return info.param.name; });

// 64 KiB is far more than a recipe needs; a larger file is refused before it is read as one.
TEST(SheetRecipeFile, IsAtMost64KiB) {
    const std::string path = testing::TempDir() + "sheet_recipe_size.txt";
    // A comment line, then the row: `size` bytes in all.
    const auto write_recipe = [&path](std::size_t size) {
        const std::string row = "\nrow\n";
        // Binary mode keeps "\n" from being widened, so the file holds exactly `size` bytes: a run
        // of '#' as one comment line, then "\nrow\n".
        std::ofstream(path, std::ios::binary) << std::string(size - row.size(), '#') << row;
    };
    // A file exactly at the limit is read in full, and its one row is found.
    write_recipe(kLargestRecipeFile);
    EXPECT_EQ(ReadSheetRecipeFile(path).steps.size(), 1u);
    // One byte over the limit is refused, even though the text would parse.
    write_recipe(kLargestRecipeFile + 1);
    EXPECT_THROW(ReadSheetRecipeFile(path), RecipeFileError);
    // A file that does not exist raises the same error type as one that is too large.
    EXPECT_THROW(ReadSheetRecipeFile(path + ".absent"), RecipeFileError);
}

struct SweepCase {
    const char* name;
    SheetSweep sweep;
    int column;
    double value;
};

void PrintTo(const SweepCase& test, std::ostream* out) { *out << test.name; }

class SweepValues : public testing::TestWithParam<SweepCase> {};

TEST_P(SweepValues, AreEvenlySpacedAndWholeBetweenWholeEnds) {
    EXPECT_EQ(SweepValue(GetParam().sweep, GetParam().column), GetParam().value);
}

// The cases fit from + column × (to − from) / (steps − 1). For 0..16383 over 3 steps, column 1 is
// 8191.5, which becomes 8191, cut toward from; reversed, it becomes 8192. For 0..10 over 4 steps,
// column 2 is 6.67, which becomes 6. Where a step is finer than a unit, as with 0..1 over 3, or an
// end is fractional, the fraction is kept.
INSTANTIATE_TEST_SUITE_P(
    Columns, SweepValues,
    testing::Values(SweepCase{"FirstIsFrom", {.var_id = 1, .from = -7, .to = 9, .steps = 3}, 0, -7},
                    SweepCase{"LastIsTo", {.var_id = 1, .from = 0, .to = 16383, .steps = 3}, 2, 16383},
                    SweepCase{"HalfWayCutTowardFrom", {.var_id = 1, .from = 0, .to = 16383, .steps = 3}, 1, 8191},
                    SweepCase{"HalfWayDownCutTowardFrom", {.var_id = 1, .from = 16383, .to = 0, .steps = 3}, 1, 8192},
                    SweepCase{"ThirdCutTowardFrom", {.var_id = 1, .from = 0, .to = 10, .steps = 4}, 2, 6},
                    SweepCase{"NegativeThirdCutTowardFrom", {.var_id = 1, .from = 0, .to = -10, .steps = 4}, 2, -6},
                    SweepCase{"ExactStepsAcrossZero", {.var_id = 1, .from = -32750, .to = 32750, .steps = 5}, 1, -16375},
                    SweepCase{"StepsOfAUnitStayWhole", {.var_id = 1, .from = 5, .to = 2, .steps = 4}, 1, 4},
                    SweepCase{"StepsFinerThanAUnitKeepFractions", {.var_id = 1, .from = 0, .to = 1, .steps = 3}, 1, 0.5},
                    SweepCase{"FinerDownwardKeepsFractions", {.var_id = 1, .from = 0, .to = -2, .steps = 5}, 3, -1.5},
                    SweepCase{"OneFractionalEnd", {.var_id = 1, .from = 0.5, .to = 1, .steps = 3}, 1, 0.75},
                    SweepCase{"EqualEnds", {.var_id = 1, .from = 3, .to = 3, .steps = 4}, 2, 3}),
    [](const testing::TestParamInfo<SweepCase>& info) { return info.param.name; });

// One number with the text a caption shows for it, with or without a plus sign.
struct CaptionNumberCase {
    const char* name;
    double value;
    bool plus_sign;
    const char* text;
};

void PrintTo(const CaptionNumberCase& test, std::ostream* out) { *out << test.name; }

class CaptionNumbers : public testing::TestWithParam<CaptionNumberCase> {};

TEST_P(CaptionNumbers, AreWrittenAsACaptionShowsThem) {
    EXPECT_EQ(CaptionNumber(GetParam().value, GetParam().plus_sign), GetParam().text);
}

// The cases show these rules: at most three decimals, rounded; a plus only above zero; no sign on
// zero, even on −0.0 or on −0.0004, which rounds to zero; and no exponent on large whole numbers.
INSTANTIATE_TEST_SUITE_P(
    Values, CaptionNumbers,
    testing::Values(CaptionNumberCase{"Whole", 8191, false, "8191"}, CaptionNumberCase{"Negative", -50, true, "-50"},
                    CaptionNumberCase{"PlusAboveZero", 25, true, "+25"}, CaptionNumberCase{"NoPlusOnZero", 0, true, "0"},
                    CaptionNumberCase{"NoMinusOnZero", -0.0, false, "0"},
                    CaptionNumberCase{"NoMinusOnWhatRoundsToZero", -0.0004, true, "0"},
                    CaptionNumberCase{"Half", 0.5, false, "0.5"}, CaptionNumberCase{"ThreeDecimals", 1.0 / 3, false, "0.333"},
                    CaptionNumberCase{"RoundedToThreeDecimals", 2.0 / 3, true, "+0.667"},
                    CaptionNumberCase{"Large", 1e9, false, "1000000000"}),
    [](const testing::TestParamInfo<CaptionNumberCase>& info) { return info.param.name; });

}  // namespace
