// gauge_preview's command line read in-process: what each well-formed line asks for, and that each
// malformed one is refused (the program answers those with status 2 and its usage).
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tools/preview/cli/command_line.h"

namespace {

using gauge_preview::CommandLineError;
using gauge_preview::PreviewAction;
using gauge_preview::PreviewCommand;
using gauge_preview::SheetClick;
using gauge_preview::SheetRow;
using gauge_preview::SheetSetting;

// Parse builds an argv the way a real main receives it and hands it to ParseCommandLine. The words
// are taken by value, so each char pointer points into this function's own copy, and that copy
// lives until the parse returns.
PreviewCommand Parse(std::vector<std::string> words) {
    // The program's name goes first, as argv[0] does, so argc counts it and the test's own words
    // begin at argv[1].
    words.insert(words.begin(), "gauge_preview");
    std::vector<char*> argv;
    // The vector of strings is not resized after this loop, so the pointers taken here stay valid.
    // Inserting after this point could move the strings and leave argv dangling.
    for (std::string& word : words) argv.push_back(word.data());
    // argc is the vector's size narrowed to int. No null entry follows the last pointer, so the
    // parser must stop at argc.
    return gauge_preview::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// One of each render option. The two --point options show that repeated points pile up in the
// order given.
TEST(CommandLine, RenderTakesItsOptionsInOrder) {
    // The options use these forms: --set takes id=value with a signed, fractional value; --point
    // takes x,y; --link takes event=var. Ids and coordinates accept a 0x prefix.
    const PreviewCommand command = Parse({"render", "m.so", "--set", "352=-6550.5", "--point", "100,278", "--point", "0x10,010",
                                          "--link", "0x1011C=128", "--gauge", "Twin B", "--time-limit", "5", "--out", "f.png"});
    EXPECT_EQ(command.action, PreviewAction::Render);
    EXPECT_EQ(command.module_path, "m.so");
    ASSERT_EQ(command.settings.size(), 1u);
    EXPECT_EQ(command.settings[0].first, 352u);
    // The value keeps its sign and its fraction, so settings are read as floating point, not as
    // integers.
    EXPECT_EQ(command.settings[0].second, -6550.5);
    ASSERT_EQ(command.points.size(), 2u);
    // The second point was given as "0x10", so the hex prefix gives 16.
    EXPECT_EQ(command.points[1].x, 16);
    EXPECT_EQ(command.points[1].y, 10);  // a leading zero is decimal
    ASSERT_EQ(command.links.size(), 1u);
    // "0x1011C=128": the event id is read as hex and the variable id as plain decimal.
    EXPECT_EQ(command.links[0].event_id, 0x1011Cu);
    EXPECT_EQ(command.links[0].var_id, 128u);
    EXPECT_EQ(command.gauge_name, "Twin B");
    // The time limit is a whole number of seconds. The passing edges are 1 and 86400; 0 and 86401
    // are refused.
    EXPECT_EQ(command.time_limit_seconds, 5);
    EXPECT_EQ(command.out_path, "f.png");
}

// The sheet's options in a recipe: the sweeps, every setting, a row, then a click and a row for each
// click; links as given.
TEST(CommandLine, SheetOptionsMakeARowAsSetAndARowAfterEachClick) {
    // The first --click comes before --sweep and --set on the line. The steps still come out with
    // the setting first, so the order of steps does not follow the order of the options.
    const PreviewCommand command = Parse({"sheet", "m.so", "--click", "4,5", "--sweep", "1=-1.5..0x10:4", "--set", "2=7",
                                          "--link", "9=2", "--click", "6,7", "--out", "f.png"});
    EXPECT_EQ(command.action, PreviewAction::Sheet);
    ASSERT_EQ(command.sheet.sweeps.size(), 1u);
    EXPECT_EQ(command.sheet.sweeps[0].var_id, 1u);
    EXPECT_EQ(command.sheet.sweeps[0].from, -1.5);
    // The sweep is written var=from..to:steps; "0x10" as the end gives 16.
    EXPECT_EQ(command.sheet.sweeps[0].to, 16);
    EXPECT_EQ(command.sheet.sweeps[0].steps, 4);
    // A sheet's links go to command.sheet.links, not to the render links in command.links.
    ASSERT_EQ(command.sheet.links.size(), 1u);
    EXPECT_EQ(command.sheet.links[0].event_id, 9u);
    const auto& steps = command.sheet.steps;
    // Worked count: 1 setting, then the first row, then a click and a row for each of the 2
    // clicks, gives 1 + 1 + 2 × 2 = 6 steps.
    ASSERT_EQ(steps.size(), 6u);
    // std::get throws bad_variant_access if this step holds another alternative, so a step out of
    // order fails the test with an exception.
    EXPECT_EQ(std::get<SheetSetting>(steps[0]).value, 7);
    EXPECT_TRUE(std::holds_alternative<SheetRow>(steps[1]));
    EXPECT_EQ(std::get<SheetClick>(steps[2]).at.y, 5);
    EXPECT_TRUE(std::holds_alternative<SheetRow>(steps[3]));
    EXPECT_EQ(std::get<SheetClick>(steps[4]).at.x, 6);
    EXPECT_TRUE(std::holds_alternative<SheetRow>(steps[5]));
    // Without a sweep, 2 steps, and without any option, one row as installed.
    EXPECT_EQ(Parse({"sheet", "m.so", "--sweep", "1=0..1", "--out", "f.png"}).sheet.sweeps[0].steps, 2);
    // Without any option, the steps are just the one row.
    EXPECT_EQ(Parse({"sheet", "m.so", "--out", "f.png"}).sheet.steps.size(), 1u);
    // The recipe path goes into the top-level recipe_path. The refused cases show that it excludes
    // --set, --link, a second --recipe and an empty path.
    EXPECT_EQ(Parse({"sheet", "m.so", "--recipe", "r.txt", "--out", "f.png"}).recipe_path, "r.txt");
}

// Serve needs no --out. Its time limit stays 0, and a --time-limit given to serve is refused.
TEST(CommandLine, ServeRunsWithoutATimeLimitUnlessGivenAPort) {
    const PreviewCommand command = Parse({"serve", "m.so", "--port", "65535"});
    EXPECT_EQ(command.time_limit_seconds, 0);
    // 65535 is the highest port taken; 65536 is refused.
    EXPECT_EQ(command.port, 65535);
}

TEST(CommandLine, ValidateTakesSeveralModules) {
    // Every word after the action that is not an option is a module. The --include pattern is
    // checked as the line is parsed: "(" is refused. In C++ source "^file\\." is the pattern
    // ^file\. .
    const PreviewCommand command = Parse({"validate", "a.so", "b.so", "--format", "junit", "--strict", "--include", "^file\\."});
    EXPECT_EQ(command.action, PreviewAction::Validate);
    // The modules keep the order they were given in.
    EXPECT_EQ(command.validate.modules, (std::vector<std::string>{"a.so", "b.so"}));
    EXPECT_TRUE(command.validate.strict);
}

TEST(CommandLine, SoakFliesThreeHoursAtTwentyFramesUnlessTold) {
    // Soak needs only its module; every other field below is a default.
    const PreviewCommand plain = Parse({"soak", "m.so"});
    EXPECT_EQ(plain.action, PreviewAction::Soak);
    EXPECT_EQ(plain.module_path, "m.so");
    // The default flight is 10800 s, which is three hours.
    EXPECT_EQ(plain.soak.flight_seconds, 10800);
    EXPECT_EQ(plain.soak.rate, 20);
    // The default call budget is 0.001 s. The budget is given in milliseconds and stored in
    // seconds: 2.5 gives 0.0025 and 60000 gives 60.
    EXPECT_EQ(plain.soak.budget_seconds, 0.001);
    // The seed is optional and stays empty unless --seed is given.
    EXPECT_FALSE(plain.soak.seed);
    EXPECT_EQ(plain.soak.format, gauge_preview::SoakFormat::Text);
    // The flight takes a unit suffix ("90s" here); the rate may be fractional; the seed accepts
    // hex.
    const PreviewCommand told = Parse({"soak", "m.so", "--flight", "90s", "--rate", "12.5", "--seed", "0x10", "--call-budget", "2.5",
                                       "--format", "json", "--gauge", "Twin B", "--out", "r.json"});
    EXPECT_EQ(told.soak.flight_seconds, 90);
    EXPECT_EQ(told.soak.rate, 12.5);
    // "0x10" gives a seed of 16.
    EXPECT_EQ(told.soak.seed, 16u);
    EXPECT_EQ(told.soak.budget_seconds, 0.0025);
    EXPECT_EQ(told.soak.format, gauge_preview::SoakFormat::Json);
    EXPECT_EQ(told.soak.gauge_name, "Twin B");
    EXPECT_EQ(told.soak.out_path, "r.json");
    // The m suffix counts minutes: 10m is 10 × 60 = 600 s.
    EXPECT_EQ(Parse({"soak", "m.so", "--flight", "10m"}).soak.flight_seconds, 600);
    // Soak takes text, json and html as formats; junit, which validate accepts, is refused for
    // soak.
    EXPECT_EQ(Parse({"soak", "m.so", "--format", "html"}).soak.format, gauge_preview::SoakFormat::Html);
}

// Each a command line the program refuses; the limits are given at their edge on the side that fails.
class CommandLineRefused : public testing::TestWithParam<std::vector<std::string>> {};

// Each line must throw CommandLineError itself. Any other exception, or none, fails the case.
TEST_P(CommandLineRefused, IsACommandLineError) { EXPECT_THROW(Parse(GetParam()), CommandLineError); }

// Among the refusals: an empty line, a missing or empty module path, an unknown action, an option
// without its value, an option given twice, ids past 32 bits or negative, points past int, an
// explicit plus sign, inf or nan values, options the action does not take, and sweep steps of 1 or
// 17. The passing edges for each of these limits are in TakesEachLimitAtItsEdge.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineRefused,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"render"}, std::vector<std::string>{"draw", "m.so"},
                    std::vector<std::string>{"render", "", "--out", "f.png"}, std::vector<std::string>{"render", "m.so"},
                    std::vector<std::string>{"render", "m.so", "--out"},
                    std::vector<std::string>{"render", "m.so", "--out", "a.png", "--out", "b.png"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--set", "352"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--set", "352=inf"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--set", "352=nan"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--set", "0x100000000=1"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--set", "-1=1"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--point", "2147483648,0"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--point", "1,+2"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--time-limit", "0"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--time-limit", "86401"},
                    std::vector<std::string>{"inspect", "m.so", "--out", "f.png"}, std::vector<std::string>{"serve", "m.so", "--port", "65536"},
                    std::vector<std::string>{"serve", "m.so", "--time-limit", "5"}, std::vector<std::string>{"validate"},
                    std::vector<std::string>{"validate", "--list", "a.so"}, std::vector<std::string>{"validate", "a.so", "--format", "xml"},
                    std::vector<std::string>{"validate", "a.so", "--include", "("},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--sweep", "1=0..1"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--click", "1,1"},
                    std::vector<std::string>{"render", "m.so", "--out", "f.png", "--recipe", "r.txt"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--point", "1,1"},
                    std::vector<std::string>{"sheet", "m.so", "--sweep", "1=0..1"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--sweep", "1=0..1:1"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--sweep", "1=0..1:17"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--sweep", "1=0-1"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--sweep", "1=0..inf"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--sweep", "1=0..1", "--sweep", "1=0..2"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--sweep", "1=0..1:3", "--sweep", "2=0..1:4"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--sweep", "1=0..1:16", "--click", "1,1",
                                             "--click", "1,1", "--click", "1,1", "--click", "1,1"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--recipe", "r.txt", "--recipe", "s.txt"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--recipe", ""},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--recipe", "r.txt", "--set", "1=1"},
                    std::vector<std::string>{"sheet", "m.so", "--out", "f.png", "--recipe", "r.txt", "--link", "9=2"},
                    std::vector<std::string>{"inspect", "m.so", "--sweep", "1=0..1"}, std::vector<std::string>{"soak"},
                    std::vector<std::string>{"soak", "--rate", "20"}, std::vector<std::string>{"soak", "m.so", "--rate", "0"},
                    std::vector<std::string>{"soak", "m.so", "--rate", "1001"}, std::vector<std::string>{"soak", "m.so", "--rate", "20fps"},
                    std::vector<std::string>{"soak", "m.so", "--flight", "0"}, std::vector<std::string>{"soak", "m.so", "--flight", "8d"},
                    std::vector<std::string>{"soak", "m.so", "--flight", "0.5s", "--rate", "1"},
                    std::vector<std::string>{"soak", "m.so", "--call-budget", "0"},
                    std::vector<std::string>{"soak", "m.so", "--call-budget", "60001"},
                    std::vector<std::string>{"soak", "m.so", "--format", "junit"},
                    std::vector<std::string>{"soak", "m.so", "--rate", "20", "--rate", "20"},
                    std::vector<std::string>{"soak", "m.so", "--runs", "2"}));

// The limits at their edge on the side that passes.
TEST(CommandLine, TakesEachLimitAtItsEdge) {
    // 0xFFFFFFFF is the largest id; 0x100000000 is refused, so ids are 32-bit unsigned.
    EXPECT_EQ(Parse({"render", "m.so", "--out", "f.png", "--set", "0xFFFFFFFF=1"}).settings[0].first, 0xFFFFFFFFu);
    // The expected value is written -2147483647 - 1 because the literal 2147483648 does not fit in
    // int; negating it would compare a wider type.
    EXPECT_EQ(Parse({"render", "m.so", "--out", "f.png", "--point", "2147483647,-2147483648"}).points[0].y, -2147483647 - 1);
    EXPECT_EQ(Parse({"render", "m.so", "--out", "f.png", "--time-limit", "86400"}).time_limit_seconds, 86400);
    EXPECT_EQ(Parse({"render", "m.so", "--out", "f.png", "--time-limit", "1"}).time_limit_seconds, 1);
    // 1000 is the top rate; 1001 and 0 are refused.
    EXPECT_EQ(Parse({"soak", "m.so", "--rate", "1000"}).soak.rate, 1000);
    // 60000 ms is stored as 60 s; 60001 is refused.
    EXPECT_EQ(Parse({"soak", "m.so", "--call-budget", "60000"}).soak.budget_seconds, 60);
    // 1 s at a rate of 1 passes, while 0.5 s at the same rate is refused.
    EXPECT_EQ(Parse({"soak", "m.so", "--flight", "1s", "--rate", "1"}).soak.flight_seconds, 1);
    // 16 steps is the most a sweep takes; 17 is refused.
    EXPECT_EQ(Parse({"sheet", "m.so", "--out", "f.png", "--sweep", "1=0..1:16"}).sheet.sweeps[0].steps, 16);
    // 16 columns in 4 rows: 64 frames.
    EXPECT_EQ(Parse({"sheet", "m.so", "--out", "f.png", "--sweep", "1=0..1:16", "--click", "1,1", "--click", "1,1",
                     "--click", "1,1"}).sheet.steps.size(), 7u);
}

}  // namespace
