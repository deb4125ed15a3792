// The command line of gauge_preview, parsed into what to do.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gauge_frame/gauge_frame.h"
#include "tools/preview/drawing/preview_session.h"
#include "tools/preview/drawing/sheet_recipe.h"
#include "tools/preview/soak/soak_command.h"
#include "tools/preview/validation/fuzz_command.h"
#include "tools/preview/validation/validate_command.h"

namespace gauge_preview {

// Help text that restates rules enforced elsewhere, such as --time-limit 120 as
// time_limit_seconds' default below, STEPS as ReadSweep's kMinSweepSteps and kMaxSweepSteps, and
// which options each subcommand takes, as ParseCommandLine's option chain checks. A change to
// those needs this text changed too.
inline constexpr const char* kUsage =
    "usage:\n"
    "  gauge_preview render MODULE [--gauge NAME] [--set VAR=VALUE]... [--point X,Y]... [--link EVENT=VAR]... [--trace FILE]\n"
    "                       --out FILE.png\n"
    "      sets the host variables, then points at each background pixel X,Y in turn, applying the\n"
    "      module's events to the variables linked to them, then draws the gauge\n"
    "  gauge_preview sheet MODULE [--gauge NAME] [--set VAR=VALUE]... [--sweep VAR=FROM..TO[:STEPS]]...\n"
    "                     [--click X,Y]... [--link EVENT=VAR]... --out FILE.png\n"
    "  gauge_preview sheet MODULE [--gauge NAME] --recipe FILE --out FILE.png\n"
    "      draws the gauge frame by frame: a column per step of the sweeps, which move together\n"
    "      (STEPS 2 to 16, 2 unless given), a row as set and one more after each click; or as the\n"
    "      recipe file says; with neither, one frame as installed\n"
    "  gauge_preview inspect MODULE\n"
    "      prints what the host sees of the module and checks it; fails if a check fails\n"
    "  gauge_preview validate MODULE... [--include REGEX]... [--exclude REGEX]... [--format text|json|junit]\n"
    "                         [--out FILE] [--strict] [--call-budget MS] [--trace FILE]\n"
    "  gauge_preview validate --list\n"
    "      runs every check on each module (or those whose id an --include matches and no --exclude\n"
    "      does) and reports each: pass, FAIL, warn or skip; fails if a check fails (--strict: or\n"
    "      warns); --list prints every check's id, phase, severity and description; a call into the\n"
    "      module over --call-budget milliseconds (1 unless given), and again when made once more,\n"
    "      is a warning\n"
    "  gauge_preview datasheet MODULE [--gauge NAME] [--out FILE.md]\n"
    "      writes in Markdown what installing the gauge takes: its name, size, elements, variables\n"
    "      and what pointing into each mouse column does (to standard output without --out)\n"
    "  gauge_preview fuzz MODULE [--gauge NAME] [--seed N] [--duration 10m] [--runs N] [--jobs N] [--format text|json]\n"
    "                     [--out FILE]\n"
    "  gauge_preview fuzz MODULE --reproduce SEED [--trace FILE]\n"
    "  gauge_preview fuzz MODULE --replay STEPS.txt... [--trace FILE]\n"
    "      random host sessions on the gauge, every call watched; prints each session that breaks a\n"
    "      rule, crashes or hangs, with its seed and the shortest steps that still fail so; fails if\n"
    "      one does. --reproduce runs one session, --replay a file of steps, alone in this process\n"
    "  gauge_preview soak MODULE [--gauge NAME] [--flight 3h] [--rate 20] [--seed N] [--call-budget MS]\n"
    "                    [--format text|json|html] [--out FILE] [--trace FILE]\n"
    "      flies the gauge for --flight of simulated time (3h unless given) as fast as the machine\n"
    "      allows, --rate frames a simulated second (20 unless given), its variables moving and a\n"
    "      pilot's pointer on it; times every call and samples the process's resources every\n"
    "      simulated minute; fails where more than 1% of a routine's calls are over --call-budget\n"
    "      milliseconds (1 unless given) and again when made once more, or memory runs out within\n"
    "      24 simulated hours; warns for any such call and for resources that grow\n"
    "  gauge_preview serve MODULE [--gauge NAME] [--set VAR=VALUE]... [--link EVENT=VAR]... [--port N] [--trace FILE]\n"
    "      serves a live bench page for the gauge on 127.0.0.1 (port N, or a free one where N is 0\n"
    "      or not given) and prints its URL: point at the gauge, set its variables, watch it answer\n"
    "MODULE is the file itself: a name without a folder is a file in the current folder.\n"
    "--gauge chooses a gauge of a module that holds several; the first is the default.\n"
    "--time-limit SECONDS (every command but serve) is how long one call into the module may take,\n"
    "120 unless given; serve runs as long as it is left running.\n"
    "--trace FILE writes every call between host and module, as it happens, in the trace-event JSON\n"
    "format timeline viewers open.\n"
    "Numbers are decimal (a leading zero changes nothing) or 0x hexadecimal; VALUE may have a\n"
    "fraction and must be finite.\n";

// Chosen from the first word. Fuzz, soak and validate have their own parsers and option structs;
// the other five share the common option loop.
enum class PreviewAction { Render, Sheet, Inspect, Validate, Fuzz, Soak, Datasheet, Serve };

// One struct for every subcommand. Only the fields the chosen action uses are filled, and the rest
// keep their defaults.
struct PreviewCommand {
    // Every successful parse sets this field, so the default never survives ParseCommandLine.
    PreviewAction action = PreviewAction::Inspect;
    // The second word for render, sheet, inspect, datasheet and serve, and the module for fuzz or
    // soak. It stays empty for validate, whose modules are in validate.
    std::string module_path;
    std::string gauge_name;                                  // --gauge; empty for the first gauge
    // Accepted for render, sheet and serve. Repeats of one variable are all kept, in order.
    std::vector<std::pair<std::uint32_t, double>> settings;  // --set, in order
    std::vector<PixelPos> points;                            // --point, in order
    // Accepted for render, sheet and serve; repeats are kept.
    std::vector<EventLink> links;                            // --link
    // Required for render and sheet, optional for datasheet, refused for inspect and serve.
    std::string out_path;
    // 1 to 86400 when given, and accepted only for inspect, render, sheet and datasheet. Fuzz,
    // soak and validate keep their own.
    int time_limit_seconds = 120;                            // --time-limit; serve: 0, no limit
    // Only 0 to 65535 is accepted.
    int port = 0;                                            // --port (serve); 0 for a free one
    // Filled only for validate; its modules live here, not in module_path.
    ValidateOptions validate;                                // validate's modules and options
    FuzzOptions fuzz;                                        // fuzz's options
    SoakOptions soak;                                        // soak's options
    std::string trace_path;                                  // --trace (render, serve)
    // When set, --set, --sweep, --click and --link are refused for sheet.
    std::string recipe_path;                                 // --recipe (sheet)
    // Built by SheetRecipeFromOptions from settings, links, sweeps and clicks; sweeps and clicks
    // have no field of their own.
    SheetRecipe sheet;                                       // sheet: what its other options ask for
};

// Every refusal from ParseCommandLine, including a sheet recipe error, whose message it carries
// over.
struct CommandLineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws CommandLineError naming what is wrong.
PreviewCommand ParseCommandLine(int argc, char** argv);

// Option values read by the command line's rules, which the sheet's recipe files follow too. Each
// throws CommandLineError naming `option` and the text.
std::uint32_t ReadId(const std::string& text, const std::string& option);
// strtod must use the whole text, so "1.5x" fails; "inf" and "nan" are read but refused as not
// finite.
double ReadNumber(const std::string& text, const std::string& option);             // finite
// Splits at the first '=': "12=-0.5" is id 12 and -0.5.
std::pair<std::uint32_t, double> ReadSetting(const std::string& text, const std::string& option);  // VAR=VALUE
// Each coordinate is a whole number within 32 bits; a sign is allowed.
PixelPos ReadPixel(const std::string& text, const std::string& option);            // X,Y
EventLink ReadLink(const std::string& text, const std::string& option);            // EVENT=VAR
// STEPS, when given, must lie within kMinSweepSteps to kMaxSweepSteps.
SheetSweep ReadSweep(const std::string& text, const std::string& option);          // VAR=FROM..TO[:STEPS]

}  // namespace gauge_preview
