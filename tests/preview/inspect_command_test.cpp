// `gauge_preview inspect` and `render` on sound modules, on modules built wrong on purpose (one
// fault each), on modules whose code brings the host down, and on files that are no gauge module:
// a clear verdict with one line per failure and exit status 1, never a crash, a hang or the wrong
// file.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "preview_test_support.h"

namespace {

using namespace preview_test;

// Under Wine every start of the tool costs seconds, so the Windows build runs the cases marked
// for every target; the Linux build runs them all.
#if defined(_WIN32)
constexpr bool kEveryCase = false;
#else
constexpr bool kEveryCase = true;
#endif

int Count(const std::string& output, const std::string& text) {
    int count = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) ++count;
    return count;
}
// The checks `inspect` marks failed, by id.
std::vector<std::string> FailedChecks(const std::string& output) {
    std::vector<std::string> ids;
    for (std::size_t at = output.find("\nFAIL  "); at != std::string::npos; at = output.find("\nFAIL  ", at + 1))
        ids.push_back(output.substr(at + 7, output.find('\n', at + 1) - at - 7));
    return ids;
}
int Lines(const std::string& output) { return Count(output, "\n"); }

ToolRun Render(const std::string& module, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments{"render", BuiltModule(module)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"--out", TemporaryPath("inspect.png")});
    return RunPreviewTool(arguments);
}

TEST(InspectCommand, SoundModulesPassEveryCheckAndShowWhatTheHostSees) {
    const struct {
        const char* module;
        std::vector<const char*> seen;
        bool every_target = false;
    } kCases[] = {
        {"quadrant_gauge",
         {"gauge \"Varn Throttle Quadrant\"", "slider  bitmap 300  position (75, 355)",
          "y: var 128 scale -0.00714111328125 (-117/16384)", "child  x 84..128, y 238..399  (45 x 162)",
          "bitmap 200  language 1033  73064 bytes  180 x 400", "ProductName = \"Varn Throttle Quadrant\""},
         true},
        {"ammeter_gauge",
         {"gauge \"Varn Ammeter\"", "needle  bitmap 300  position (112, 140)  offset (6, 6)",
          "icon  bitmap 500  position (103, 244)", "pictures 2", "child  x 103..120, y 244..299  (18 x 56)",
          "bitmap 503  language 1033  2184 bytes  18 x 56", "ProductName = \"Varn Ammeter 2\""},
         true},
        {"tiny_gauge", {"gauge \"Tiny Gauge\"", "static image  bitmap 300  position (2, 2)"}},
        // Two gauges: each reported, installed and checked.
        {"twin_gauge",
         {"gauge \"Twin Left\"\nheader words", "gauge \"Twin Right\"\nheader words", "gauge \"Twin Left\"\nmouse list",
          "gauge \"Twin Right\"\nmouse list", "\npass  install.mouse-registered\n"},
         true},
        {"broken_gauge", {"gauge \"Broken Gauge\"", "needle  bitmap 300  position (4, 4)"}},
#if !defined(_WIN32)
        // Linked to stand at 0x10000000 rather than 0: its segments are still the module's own.
        {"broken_gauge_other_base", {"gauge \"Broken Gauge\"", "child  x 0..7, y 0..7  (8 x 8)"}},
#endif
        // A pivot two billion pixels off the needle's bitmap: drawing it costs no more for that.
        {"broken_gauge_far_pivot", {"offset (-2000000000, 1)"}, true},
    };
    for (const auto& test : kCases) {
        if (!kEveryCase && !test.every_target) continue;
        SCOPED_TRACE(test.module);
        const ToolRun run = RunPreviewTool({"inspect", BuiltModule(test.module)});
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(FailedChecks(run.output), std::vector<std::string>{}) << run.output;
        for (const char* seen : test.seen) EXPECT_NE(run.output.find(seen), std::string::npos) << seen << "\n" << run.output;
        const ToolRun rendered = Render(test.module);
        EXPECT_EQ(rendered.exit_code, 0) << rendered.output;
        EXPECT_EQ(rendered.output, "");
    }
}

// Each module breaks one rule. `inspect` names exactly the failed checks, by id; `render` refuses to
// install the gauge with one line per failure that keeps it from doing so, naming the check, or
// draws it where the fault harms nothing.
TEST(InspectCommand, EachBrokenModuleFailsExactlyTheChecksOfItsFault) {
    const struct {
        const char* module;
        std::vector<std::string> failures;  // the ids inspect marks failed
        const char* render;                 // the check render's one line names, or null where it draws
        bool every_target = false;
    } kCases[] = {
        {"tiny_gauge_extra_export", {"exports.only-two"}, nullptr, true},
        {"tiny_gauge_open_parent", {"mouse.structure"}, "mouse.structure", true},
        {"tiny_gauge_missing_bitmap", {"bitmaps.present"}, "bitmaps.present"},
        {"tiny_gauge_read_only_root", {"elements.writable"}, "elements.writable", true},
        {"tiny_gauge_german", {"bitmaps.present"}, "bitmaps.present", true},
        {"tiny_gauge_undecodable", {"bitmaps.present", "bitmaps.see-through"}, "bitmaps.present"},
        {"tiny_gauge_wide", {"bitmaps.background-size"}, "bitmaps.background-size"},
        {"broken_gauge_calibration_outside", {"needles.calibration-inside"}, "needles.calibration-inside", true},
#if !defined(_WIN32)
        {"broken_gauge_gap_pointer", {"needles.calibration-inside"}, "needles.calibration-inside"},
#endif
        {"broken_gauge_tree_loop", {"elements.no-loop"}, "elements.no-loop", true},
        {"broken_gauge_stray_child", {"elements.no-overlap"}, "elements.no-overlap"},
        {"broken_gauge_huge_count", {"needles.calibration-inside"}, "needles.calibration-inside"},
        {"broken_gauge_deep_chain", {"elements.limits"}, "elements.limits"},
        {"broken_gauge_long_name", {"gauges.name"}, "gauges.name"},
    };
    for (const auto& test : kCases) {
        if (!kEveryCase && !test.every_target) continue;
        SCOPED_TRACE(test.module);
        const ToolRun run = RunPreviewTool({"inspect", BuiltModule(test.module)});
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_EQ(FailedChecks(run.output), test.failures) << run.output;

        if (!kEveryCase && test.render == nullptr) continue;
        const ToolRun rendered = Render(test.module);
        if (test.render == nullptr) {
            EXPECT_EQ(rendered.exit_code, 0) << rendered.output;
            continue;
        }
        EXPECT_EQ(rendered.exit_code, 1) << rendered.output;
        EXPECT_NE(rendered.output.find(": check failed: " + std::string(test.render) + ": "), std::string::npos) << rendered.output;
        EXPECT_EQ(Lines(rendered.output), 1) << rendered.output;
    }
}

// A module whose own code crashes or never returns: one line saying so, for every command.
TEST(InspectCommand, AModuleWhoseCodeBringsTheHostDownGetsOneClearError) {
    const struct {
        const char* module;
        std::vector<const char*> message;  // the parts of its one line
    } kCases[] = {
        {"broken_gauge_crashing_install", {": the module crashed ", " in its install routine\n"}},
        {"broken_gauge_endless_install", {": the module did not finish its install routine within 2 s\n"}},
    };
    for (const auto& test : kCases)
        for (const char* command : {"inspect", "render", "sheet"}) {
            if (!kEveryCase && std::string(command) == "sheet") continue;
            SCOPED_TRACE(std::string(test.module) + " " + command);
            std::vector<std::string> arguments{command, BuiltModule(test.module), "--time-limit", "2"};
            if (std::string(command) != "inspect") arguments.insert(arguments.end(), {"--out", TemporaryPath("crash.png")});
            const ToolRun run = RunPreviewTool(arguments);
            EXPECT_EQ(run.exit_code, 1) << run.output;
            for (const char* part : test.message) EXPECT_EQ(Count(run.output, part), 1) << part << "\n" << run.output;
            EXPECT_EQ(Count(run.output, "gauge_preview: "), 1) << run.output;
        }
}

// A module built for the other calling convention than the host's brings the host down in its
// install routine; every command says why, naming the routine and the convention, in one line.
TEST(InspectCommand, AModuleOfTheWrongCallingConventionIsToldSo) {
#if defined(_WIN32)
    const std::string convention = "(__stdcall)";
#else
    const std::string convention = "(the C convention)";
#endif
    for (const char* command : {"inspect", "render"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> arguments{command, BuiltModule("wrong_convention_gauge")};
        if (std::string(command) == "render") arguments.insert(arguments.end(), {"--out", TemporaryPath("wrong.png")});
        const ToolRun run = RunPreviewTool(arguments);
        EXPECT_EQ(run.exit_code, 1) << run.output;
        const std::string sentence = "GaugeInstall does not use the host's calling convention " + convention;
        if (std::string(command) == "inspect") {
            EXPECT_EQ(FailedChecks(run.output), std::vector<std::string>{"install.returns"}) << run.output;
            EXPECT_NE(run.output.find("\n      " + sentence), std::string::npos) << run.output;
        } else {
            EXPECT_NE(run.output.find("check failed: install.returns: " + sentence), std::string::npos) << run.output;
            EXPECT_EQ(Lines(run.output), 1) << run.output;
        }
    }
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = TemporaryPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string FirstBytesOf(const std::string& path, std::size_t count) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    return bytes.substr(0, static_cast<std::size_t>(file.gcount()));
}

// What each platform's loader checks say of a file that is no library, and of a module cut short.
#if defined(_WIN32)
constexpr const char* kNotALibrary = "the loader rejects it: it is not a PE file";
constexpr const char* kTruncated = "the loader rejects it: section 0 (.text) has its bytes beyond the end of the file (the file is truncated)";
#else
constexpr const char* kNotALibrary = "the loader rejects it: it is not an ELF file";
constexpr const char* kTruncated =
    "the loader rejects it: program header 1 loads bytes from beyond the end of the file (the file is truncated)";
#endif

TEST(InspectCommand, AFileThatIsNoGaugeModuleGetsOneClearError) {
    const struct {
        const char* what;
        std::string path;
        const char* message;
    } kCases[] = {
        {"a text file", WriteFile(ModuleFileName("notes"), "not a library\n"), kNotALibrary},
        {"a truncated module", WriteFile(ModuleFileName("truncated"), FirstBytesOf(BuiltModule("quadrant_gauge"), 1200)),
         kTruncated},
        {"a missing file", TemporaryPath("absent"), "absent: cannot be read: No such file or directory"},
        {"a library without the exports", BuiltModule("plain_library"), "not a gauge module: it does not export Linkage"},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.what);
        for (const char* command : {"inspect", "render"}) {
            if (!kEveryCase && std::string(command) == "render") continue;
            std::vector<std::string> arguments{command, test.path};
            if (std::string(command) == "render") arguments.insert(arguments.end(), {"--out", TemporaryPath("none.png")});
            const ToolRun run = RunPreviewTool(arguments);
            EXPECT_EQ(run.exit_code, 1) << run.output;
            EXPECT_NE(run.output.find(test.message), std::string::npos) << run.output;
            // One line: the error alone, no report and no trace of a crash.
            EXPECT_EQ(Lines(run.output), 1) << run.output;
        }
    }
}

// A module named without a folder is the file of that name in the current folder, even where the
// system's loader would find a library of that name elsewhere: on Windows the program's own folder
// holds a quadrant_gauge.dll, which the loader searches before the current folder.
TEST(InspectCommand, AModuleNamedWithoutAFolderIsTheFileInTheCurrentFolder) {
    const std::filesystem::path folder = TemporaryPath("own_folder");
    std::filesystem::create_directories(folder);
#if defined(_WIN32)
    const char* const kNames[] = {"tiny_gauge.dll", "quadrant_gauge.dll"};
#else
    const char* const kNames[] = {"tiny_gauge.so", "libm.so.6"};
#endif
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        std::filesystem::remove(folder / name);
        std::filesystem::copy_file(BuiltModule("tiny_gauge"), folder / name);
        const ToolRun run = RunPreviewTool({"inspect", name}, folder.string());
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_NE(run.output.find("gauge \"Tiny Gauge\""), std::string::npos) << run.output;
    }
}

#if defined(_WIN32)
// Wine's loader gives its own library for a file named like one of its system libraries, whatever
// folder the file is in; the host must not take that library's records for the file's. (Windows
// itself loads the file named by its full path, so there the gauge is shown.)
TEST(InspectCommand, ALibraryTheLoaderGivesInPlaceOfTheFileIsRefused) {
    const bool under_wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    const std::filesystem::path folder = TemporaryPath("system_name");
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder / "version.dll");
    std::filesystem::copy_file(BuiltModule("tiny_gauge"), folder / "version.dll");
    const ToolRun run = RunPreviewTool({"inspect", "version.dll"}, folder.string());
    if (!under_wine) {
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_NE(run.output.find("gauge \"Tiny Gauge\""), std::string::npos) << run.output;
        return;
    }
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_EQ(Count(run.output, "version.dll: not loaded: the loader gave another library of that name in its place\n"), 1)
        << run.output;
    EXPECT_EQ(Count(run.output, "gauge_preview: "), 1) << run.output;
}

// The crash guard's worker is a second start of the tool that finds the guard's memory by the
// handle named in its environment. A start whose handle does not open is no guarded worker: it
// refuses in one line and runs nothing, rather than run the module unguarded.
TEST(InspectCommand, AWorkerThatCannotOpenTheGuardsMemoryRefusesTheCommand) {
    const char* const kHandles[] = {"2147483632", "worker"};
    const std::string module = BuiltModule("tiny_gauge");
    for (const char* handle : kHandles) {
        SCOPED_TRACE(handle);
        SetEnvironmentVariableA("GAUGE_HOST_WORKER_MEMORY", handle);
        const ToolRun run = RunPreviewTool({"inspect", module});
        SetEnvironmentVariableA("GAUGE_HOST_WORKER_MEMORY", nullptr);
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_EQ(Count(run.output, "gauge_preview: " + module + ": cannot set up the crash guard: "), 1) << run.output;
        EXPECT_EQ(Lines(run.output), 1) << run.output;
    }
}
#endif

}  // namespace
