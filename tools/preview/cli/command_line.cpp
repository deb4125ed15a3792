/*
 * Turns gauge_preview's arguments into a PreviewCommand, or throws CommandLineError with a message
 * that names the option and the text at fault. ParseCommandLine looks at the first word. Fuzz,
 * soak and validate each go to their own parser, which fills that command's options struct. The
 * other subcommands share one loop over option/value pairs, in which each option is accepted only
 * for the subcommands it applies to. Every number passes through the few readers here, so the same
 * text means the same value everywhere, and the exported Read* functions let sheet recipe files
 * follow the same rules.
 */
#include "tools/preview/cli/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <set>
#include <regex>

namespace gauge_preview {

namespace {

// Decimal, or hexadecimal after "0x"; a leading zero is a decimal zero, never octal.
std::int64_t WholeNumber(const std::string& text, const std::string& option) {
    // The sign is taken off before the prefix check, so "-0x10" reads as -16 and the body is
    // parsed without its sign.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    // At least one character must follow "0x". "0x" alone falls to decimal, where strtoll stops at
    // the 'x' and the check below throws.
    const bool hexadecimal = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const std::string body = hexadecimal ? digits.substr(2) : digits;
    // Base 10 rather than base 0 keeps "010" at ten instead of octal eight.
    const int base = hexadecimal ? 16 : 10;
    errno = 0;
    char* end = nullptr;
    // A second sign or a leading space is turned away before strtoll, which would accept it. For
    // "--5" or "- 5", end stays null and the check below throws.
    const long long value = body.empty() || body[0] == '+' || body[0] == '-' || body[0] == ' ' ? 0 : std::strtoll(body.c_str(), &end, base);
    // The whole body must be consumed and in range: "12px" stops at 'p', and a value beyond long
    // long sets errno to ERANGE.
    if (body.empty() || end == nullptr || *end != '\0' || errno != 0)
        throw CommandLineError(option + ": \"" + text + "\" is not a whole number");
    // Negating cannot overflow, since the parsed value is at most LLONG_MAX.
    return negative ? -value : value;
}

// Example: "-3" gives -3, while "0x80000000" gives 2147483648, which is above INT32_MAX and is
// refused.
std::int32_t Coordinate(const std::string& text, const std::string& option) {
    const std::int64_t value = WholeNumber(text, option);
    if (value < INT32_MIN || value > INT32_MAX) throw CommandLineError(option + ": " + text + " is not a 32-bit pixel");
    return static_cast<std::int32_t>(value);
}

// Splits at the first separator only, so "5=a=b" gives "5" and "a=b". Either side may be empty;
// the reader of that side refuses it.
std::pair<std::string, std::string> Split(const std::string& text, char separator, const std::string& option) {
    const auto at = text.find(separator);
    if (at == std::string::npos)
        throw CommandLineError(option + ": \"" + text + "\" has no '" + std::string(1, separator) + "'");
    return {text.substr(0, at), text.substr(at + 1)};
}

// An option that takes one value may be given once.
void SetOnce(std::string& field, const std::string& value, const std::string& option) {
    // An empty field stands for "not given". That is why an empty value is refused below:
    // otherwise an empty first value would let a second occurrence through.
    if (!field.empty()) throw CommandLineError(option + " is given twice");
    if (value.empty()) throw CommandLineError(option + " needs a value that is not empty");
    field = value;
}

// A 64-bit number: decimal, or hexadecimal after "0x".
std::uint64_t Seed(const std::string& text, const std::string& option) {
    // Same prefix rule as WholeNumber, but no sign is taken.
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hexadecimal ? text.substr(2) : text;
    errno = 0;
    char* end = nullptr;
    // The first digit must be a hex digit even in decimal, which turns away the sign or space that
    // strtoull would accept ("-1" would wrap to 2^64-1). A decimal text that starts with a letter
    // converts nothing and fails at end.
    const unsigned long long value = digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0]))
                                         ? 0
                                         : std::strtoull(digits.c_str(), &end, hexadecimal ? 16 : 10);
    // Example: "0xFFFFFFFFFFFFFFFF" is 2^64-1; one more digit sets ERANGE and is refused.
    if (digits.empty() || end == nullptr || *end != '\0' || errno != 0)
        throw CommandLineError(option + ": \"" + text + "\" is not a 64-bit number");
    return value;
}

// "10m", "90s", "2h", or seconds alone.
double Duration(const std::string& text, const std::string& option) {
    // strtod reads the number and leaves end at the unit. "1.5m" gives 1.5 and "m", scale 60, so
    // 90 seconds.
    char* end = nullptr;
    const double amount = std::strtod(text.c_str(), &end);
    const std::string unit = end != nullptr ? end : "";
    // Any other suffix gives scale 0, which the check below refuses.
    const double scale = unit.empty() || unit == "s" ? 1 : unit == "m" ? 60 : unit == "h" ? 3600 : 0;
    // !(amount > 0) refuses zero, negatives and NaN alike. The cap is a week, 604800 seconds, so
    // "168h" passes and "169h" fails.
    if (text.empty() || scale == 0 || !(amount > 0) || amount * scale > 7 * 86400)
        throw CommandLineError(option + ": \"" + text + "\" is not a duration such as 90s, 10m or 2h (at most a week)");
    return amount * scale;
}

// fuzz MODULE [options]
FuzzOptions ParseFuzz(const std::vector<std::string>& words) {
    // words[0] is "fuzz". The module must be the second word and must not look like an option.
    if (words.size() < 2 || words[1].empty() || words[1].rfind("--", 0) == 0) throw CommandLineError("fuzz needs a module");
    FuzzOptions options;
    options.module = words[1];
    std::set<std::string> given;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Every fuzz option takes a value, so an option as the last word has none.
        if (i + 1 == words.size()) throw CommandLineError(word + " needs a value");
        const std::string& argument = words[++i];
        // --replay is the one option that may repeat. Any other option is refused the second time
        // here, before its value is read.
        if (word != "--replay" && !given.insert(word).second) throw CommandLineError(word + " is given twice");
        if (word == "--gauge") SetOnce(options.gauge_name, argument, word);
        else if (word == "--seed") options.seed = Seed(argument, word);
        else if (word == "--duration") options.duration_seconds = Duration(argument, word);
        else if (word == "--runs") {
            // A run count must be at least 1, so runs 0 below still means --runs was not given.
            const std::int64_t runs = WholeNumber(argument, word);
            if (runs < 1) throw CommandLineError(word + ": " + argument + " is not a number of sessions");
            options.runs = static_cast<std::uint64_t>(runs);
        } else if (word == "--jobs") {
            const std::int64_t jobs = WholeNumber(argument, word);
            // Example: "8" passes, while "0" and "65" are refused.
            if (jobs < 1 || jobs > 64) throw CommandLineError(word + ": " + argument + " is not 1 to 64 processes");
            options.jobs = static_cast<int>(jobs);
        } else if (word == "--reproduce") options.reproduce = Seed(argument, word);
        else if (word == "--replay") {
            if (argument.empty()) throw CommandLineError(word + " needs a file");
            options.replay_files.push_back(argument);
        } else if (word == "--format") {
            if (argument == "text") options.format = ReportFormat::Text;
            else if (argument == "json") options.format = ReportFormat::Json;
            else throw CommandLineError(word + ": \"" + argument + "\" is not text or json");
        } else if (word == "--out") SetOnce(options.out_path, argument, word);
        else if (word == "--trace") SetOnce(options.trace_path, argument, word);
        else if (word == "--time-limit") {
            const std::int64_t seconds = WholeNumber(argument, word);
            if (seconds < 1 || seconds > 86400) throw CommandLineError(word + ": " + argument + " is not 1 to 86400 seconds");
            options.time_limit_seconds = static_cast<int>(seconds);
        } else if (word == "--shard") {
            // K counts from 0 and must be below N, with N at most 64: "3/4" passes and "4/4"
            // fails.
            const auto [shard, shards] = Split(argument, '/', word);
            const std::int64_t k = WholeNumber(shard, word), n = WholeNumber(shards, word);
            if (n < 1 || n > 64 || k < 0 || k >= n) throw CommandLineError(word + ": \"" + argument + "\" is not K/N with K below N");
            options.shard = std::pair<int, int>{static_cast<int>(k), static_cast<int>(n)};
        } else {
            throw CommandLineError("\"" + word + "\" is not an option of fuzz");
        }
    }
    // A --reproduce or any --replay file runs alone: one session or one file of steps, with none
    // of the sampling options.
    const bool alone = options.reproduce || !options.replay_files.empty();
    if (alone && (options.duration_seconds > 0 || options.runs > 0 || options.jobs > 1 || options.seed))
        throw CommandLineError("--reproduce and --replay run alone: no --seed, --runs, --duration or --jobs");
    // --trace is accepted only in a lone run.
    if (!options.trace_path.empty() && !alone) throw CommandLineError("fuzz writes a trace with --reproduce or --replay alone");
    // Duration never returns 0 and --runs is at least 1, so 0 in either field means not given.
    // With neither given, the run is 1000 sessions.
    if (options.duration_seconds == 0 && options.runs == 0 && !alone) options.runs = 1000;
    return options;
}

// A number of milliseconds a call may take: above 0, at most a minute.
double Milliseconds(const std::string& text, const std::string& option) {
    // Example: "0.5" passes. "0" and "60001" fail, and so does "5ms", because the whole text must
    // be a number.
    char* end = nullptr;
    const double milliseconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(milliseconds > 0 && milliseconds <= 60000))
        throw CommandLineError(option + ": \"" + text + "\" is not a number of milliseconds from 0 to 60000");
    return milliseconds;
}

// soak MODULE [options]
SoakOptions ParseSoak(const std::vector<std::string>& words) {
    // words[0] is "soak", and the module follows the same rule as fuzz's.
    if (words.size() < 2 || words[1].empty() || words[1].rfind("--", 0) == 0) throw CommandLineError("soak needs a module");
    SoakOptions options;
    options.module = words[1];
    std::set<std::string> given;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (i + 1 == words.size()) throw CommandLineError(word + " needs a value");
        const std::string& argument = words[++i];
        // Unlike fuzz, every soak option may be given only once.
        if (!given.insert(word).second) throw CommandLineError(word + " is given twice");
        if (word == "--gauge") SetOnce(options.gauge_name, argument, word);
        else if (word == "--flight") options.flight_seconds = Duration(argument, word);
        else if (word == "--rate") {
            // The whole text must be a number in (0, 1000]. "20" passes; "0", "1001" and "20fps"
            // fail.
            char* end = nullptr;
            const double rate = std::strtod(argument.c_str(), &end);
            if (argument.empty() || *end != '\0' || !(rate > 0 && rate <= 1000))
                throw CommandLineError(word + ": \"" + argument + "\" is not a number of frames a second above 0, at most 1000");
            options.rate = rate;
        } else if (word == "--seed") options.seed = Seed(argument, word);
        else if (word == "--call-budget") options.budget_seconds = Milliseconds(argument, word) / 1000;
        else if (word == "--format") {
            if (argument == "text") options.format = SoakFormat::Text;
            else if (argument == "json") options.format = SoakFormat::Json;
            else if (argument == "html") options.format = SoakFormat::Html;
            else throw CommandLineError(word + ": \"" + argument + "\" is not text, json or html");
        } else if (word == "--out") SetOnce(options.out_path, argument, word);
        else if (word == "--trace") SetOnce(options.trace_path, argument, word);
        else if (word == "--time-limit") {
            const std::int64_t seconds = WholeNumber(argument, word);
            if (seconds < 1 || seconds > 86400) throw CommandLineError(word + ": " + argument + " is not 1 to 86400 seconds");
            options.time_limit_seconds = static_cast<int>(seconds);
        } else {
            throw CommandLineError("\"" + word + "\" is not an option of soak");
        }
    }
    // A flight of less than one frame flies nothing.
    if (options.flight_seconds * options.rate < 1) throw CommandLineError("--flight and --rate give less than one frame");
    return options;
}

// validate MODULE... [options]: the modules are the words that are no option or option value.
ValidateOptions ParseValidate(const std::vector<std::string>& words) {
    // Words are scanned from index 1 with no fixed module position: bare words are modules
    // wherever they stand.
    ValidateOptions options;
    // --format and --time-limit fill fields that start with defaults, so a flag records that they
    // were given. --out and --trace use SetOnce, whose empty field already shows that.
    bool time_limit_given = false, format_given = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // --list and --strict take no value, and repeating them changes nothing.
        if (word == "--list") {
            options.list = true;
            continue;
        }
        if (word == "--strict") {
            options.strict = true;
            continue;
        }
        // Anything that does not start with "--" is a module, so a path starting with "--" cannot
        // be named here.
        if (word.rfind("--", 0) != 0) {
            if (word.empty()) throw CommandLineError("a module's path is empty");
            options.modules.push_back(word);
            continue;
        }
        if (i + 1 == words.size()) throw CommandLineError(word + " needs a value");
        const std::string& argument = words[++i];
        // The pattern is compiled only so a bad one is refused now, with the regex library's
        // message. The text is kept, not the compiled pattern.
        if (word == "--include" || word == "--exclude") {
            try {
                std::regex pattern(argument);
            } catch (const std::regex_error& error) {
                throw CommandLineError(word + ": \"" + argument + "\" is not a regular expression: " + error.what());
            }
            (word == "--include" ? options.includes : options.excludes).push_back(argument);
        } else if (word == "--format") {
            if (format_given) throw CommandLineError(word + " is given twice");
            format_given = true;
            if (argument == "text") options.format = ReportFormat::Text;
            else if (argument == "json") options.format = ReportFormat::Json;
            else if (argument == "junit") options.format = ReportFormat::Junit;
            else throw CommandLineError(word + ": \"" + argument + "\" is not text, json or junit");
        } else if (word == "--out") {
            SetOnce(options.out_path, argument, word);
        } else if (word == "--call-budget") {
            options.call_budget_ms = Milliseconds(argument, word);
        } else if (word == "--trace") {
            SetOnce(options.trace_path, argument, word);
        } else if (word == "--time-limit") {
            if (time_limit_given) throw CommandLineError(word + " is given twice");
            time_limit_given = true;
            const std::int64_t seconds = WholeNumber(argument, word);
            if (seconds < 1 || seconds > 86400) throw CommandLineError(word + ": " + argument + " is not 1 to 86400 seconds");
            options.time_limit_seconds = static_cast<int>(seconds);
        } else {
            throw CommandLineError("\"" + word + "\" is not an option of validate");
        }
    }
    // --list and module paths exclude each other, and one of them is needed.
    if (options.list && !options.modules.empty()) throw CommandLineError("validate --list takes no module");
    if (!options.list && options.modules.empty()) throw CommandLineError("validate needs a module");
    return options;
}

}  // namespace

// argv[0], the program's own name, is dropped, so words[0] is the subcommand.
PreviewCommand ParseCommandLine(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    // Fuzz, soak and validate have their own parsers, which are handed every word, the subcommand
    // included.
    if (!words.empty() && words[0] == "fuzz") {
        PreviewCommand command;
        command.action = PreviewAction::Fuzz;
        command.fuzz = ParseFuzz(words);
        // The module is copied up to module_path. Validate leaves module_path empty because it
        // takes several modules.
        command.module_path = command.fuzz.module;
        return command;
    }
    if (!words.empty() && words[0] == "soak") {
        PreviewCommand command;
        command.action = PreviewAction::Soak;
        command.soak = ParseSoak(words);
        command.module_path = command.soak.module;
        return command;
    }
    if (!words.empty() && words[0] == "validate") {
        PreviewCommand command;
        command.action = PreviewAction::Validate;
        command.validate = ParseValidate(words);
        return command;
    }
    // The remaining subcommands all need the subcommand and the module.
    if (words.size() < 2) throw CommandLineError("a subcommand and a module are needed");
    PreviewCommand command;
    if (words[0] == "render") command.action = PreviewAction::Render;
    else if (words[0] == "sheet") command.action = PreviewAction::Sheet;
    else if (words[0] == "inspect") command.action = PreviewAction::Inspect;
    else if (words[0] == "datasheet") command.action = PreviewAction::Datasheet;
    else if (words[0] == "serve") command.action = PreviewAction::Serve;
    else throw CommandLineError("unknown subcommand \"" + words[0] + "\"");
    command.module_path = words[1];
    if (command.module_path.empty()) throw CommandLineError("the module's path is empty");

    bool time_limit_given = false, port_given = false;
    std::vector<SheetSweep> sweeps;
    std::vector<PixelPos> clicks;
    const bool serves = command.action == PreviewAction::Serve;
    // Serve puts no limit on a call. --time-limit is not accepted for serve and reaches the error
    // at the end of the chain.
    if (serves) command.time_limit_seconds = 0;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& option = words[i];
        if (i + 1 == words.size()) throw CommandLineError(option + " needs a value");
        const std::string& argument = words[++i];
        // Which options each subcommand takes: draws covers render, sheet and datasheet (--out,
        // --gauge); sets covers render, serve and sheet (--set, --link); inspect takes only
        // --time-limit.
        const bool draws = command.action == PreviewAction::Render || command.action == PreviewAction::Sheet ||
                           command.action == PreviewAction::Datasheet;
        const bool renders = command.action == PreviewAction::Render;
        const bool sheets = command.action == PreviewAction::Sheet;
        const bool sets = renders || serves || sheets;
        // time_limit_seconds starts at a default, so a flag, not the field, catches a second
        // --time-limit.
        if (option == "--time-limit" && !serves) {
            if (time_limit_given) throw CommandLineError(option + " is given twice");
            time_limit_given = true;
            const std::int64_t seconds = WholeNumber(argument, option);
            if (seconds < 1 || seconds > 86400) throw CommandLineError(option + ": " + argument + " is not 1 to 86400 seconds");
            command.time_limit_seconds = static_cast<int>(seconds);
        } else if (option == "--trace" && (renders || serves)) {
            SetOnce(command.trace_path, argument, option);
        } else if (option == "--out" && draws) {
            SetOnce(command.out_path, argument, option);
        } else if (option == "--port" && serves) {
            if (port_given) throw CommandLineError(option + " is given twice");
            port_given = true;
            const std::int64_t port = WholeNumber(argument, option);
            if (port < 0 || port > 65535) throw CommandLineError(option + ": " + argument + " is not a port, 0 to 65535");
            command.port = static_cast<int>(port);
        } else if (option == "--gauge" && (draws || serves)) {
            SetOnce(command.gauge_name, argument, option);
        } else if (option == "--set" && sets) {
            // Settings keep their order, and repeats of one variable are kept.
            command.settings.push_back(ReadSetting(argument, option));
        } else if (option == "--point" && renders) {
            command.points.push_back(ReadPixel(argument, option));
        } else if (option == "--sweep" && sheets) {
            // Sweeps and clicks stay in locals, not in the command; they end up only in the sheet
            // recipe built below.
            sweeps.push_back(ReadSweep(argument, option));
        } else if (option == "--click" && sheets) {
            clicks.push_back(ReadPixel(argument, option));
        } else if (option == "--recipe" && sheets) {
            SetOnce(command.recipe_path, argument, option);
        } else if (option == "--link" && sets) {
            command.links.push_back(ReadLink(argument, option));
        } else {
            // An option that exists, but not for this subcommand, gets the same error as an
            // unknown one.
            throw CommandLineError("\"" + option + "\" is not an option of " + words[0]);
        }
    }
    // Datasheet may go without --out; render and sheet may not.
    if ((command.action == PreviewAction::Render || command.action == PreviewAction::Sheet) && command.out_path.empty())
        throw CommandLineError(words[0] + " needs --out FILE.png");
    if (command.action == PreviewAction::Sheet) {
        // A recipe file describes the whole sheet, so no inline sheet option may accompany it.
        if (!command.recipe_path.empty() && (!command.settings.empty() || !sweeps.empty() || !clicks.empty() || !command.links.empty()))
            throw CommandLineError("--recipe holds the whole sheet: --set, --sweep, --click and --link go into the recipe");
        try {
            // Built even with --recipe, from the empty lists. SheetRecipeError's message is
            // rethrown as CommandLineError, so this function throws only that type.
            command.sheet = SheetRecipeFromOptions(command.settings, command.links, sweeps, clicks);
        } catch (const SheetRecipeError& error) {
            throw CommandLineError(error.what());
        }
    }
    return command;
}

// Example: "0xFFFFFFFF" is the largest id, and "-1" is refused.
std::uint32_t ReadId(const std::string& text, const std::string& option) {
    const std::int64_t value = WholeNumber(text, option);
    if (value < 0 || value > 0xFFFFFFFFll) throw CommandLineError(option + ": " + text + " is not a 32-bit id");
    return static_cast<std::uint32_t>(value);
}

// strtod must consume the whole text. isfinite then refuses "inf", "nan" and values that overflow
// to infinity.
double ReadNumber(const std::string& text, const std::string& option) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') throw CommandLineError(option + ": \"" + text + "\" is not a number");
    if (!std::isfinite(value)) throw CommandLineError(option + ": \"" + text + "\" is not a finite number");
    return value;
}

// Example: "12=-0.5" gives id 12 and -0.5, and "0x10=3" gives 16 and 3.
std::pair<std::uint32_t, double> ReadSetting(const std::string& text, const std::string& option) {
    const auto [var, value] = Split(text, '=', option);
    return {ReadId(var, option), ReadNumber(value, option)};
}

// Example: "10,-3" gives x 10 and y -3; each coordinate must fit in 32 bits.
PixelPos ReadPixel(const std::string& text, const std::string& option) {
    const auto [x, y] = Split(text, ',', option);
    return {Coordinate(x, option), Coordinate(y, option)};
}

// Both sides are 32-bit ids, event first: "3=7" links event 3 to variable 7.
EventLink ReadLink(const std::string& text, const std::string& option) {
    const auto [event, var] = Split(text, '=', option);
    return {ReadId(event, option), ReadId(var, option)};
}

// Example: "5=0..100:4" gives var 5, from 0, to 100 and 4 steps. The range splits at its first
// "..", so "0.5..1" still reads as 0.5 and 1.
SheetSweep ReadSweep(const std::string& text, const std::string& option) {
    const auto [var, range] = Split(text, '=', option);
    const auto dots = range.find("..");
    if (dots == std::string::npos) throw CommandLineError(option + ": \"" + range + "\" is not FROM..TO[:STEPS]");
    const std::string from = range.substr(0, dots), rest = range.substr(dots + 2);
    const auto colon = rest.find(':');
    // With no colon, substr(0, npos) takes all of rest as TO.
    SheetSweep sweep{.var_id = ReadId(var, option), .from = ReadNumber(from, option), .to = ReadNumber(rest.substr(0, colon), option)};
    // Without :STEPS, the sweep keeps SheetSweep's own default for steps.
    if (colon != std::string::npos) {
        const std::int64_t steps = WholeNumber(rest.substr(colon + 1), option);
        if (steps < kMinSweepSteps || steps > kMaxSweepSteps)
            throw CommandLineError(option + ": " + rest.substr(colon + 1) + " is not " + std::to_string(kMinSweepSteps) +
                                   " to " + std::to_string(kMaxSweepSteps) + " steps");
        sweep.steps = static_cast<int>(steps);
    }
    return sweep;
}

}  // namespace gauge_preview
