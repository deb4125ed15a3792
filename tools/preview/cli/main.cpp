// gauge_preview: loads a built gauge module into the project's own host, as the simulator would,
// and draws, points at or inspects its gauge.
//
//   gauge_preview render MODULE [--gauge NAME] [--set VAR=VALUE]... [--point X,Y]... [--link EVENT=VAR]... --out FILE.png
//   gauge_preview sheet MODULE [--gauge NAME] [--set VAR=VALUE]... [--sweep VAR=FROM..TO[:STEPS]]... [--click X,Y]...
//                      [--link EVENT=VAR]... --out FILE.png
//   gauge_preview sheet MODULE [--gauge NAME] --recipe FILE --out FILE.png
//   gauge_preview inspect MODULE
//   gauge_preview validate MODULE... [--include REGEX]... [--exclude REGEX]... [--format text|json|junit] [--out FILE] [--strict]
//   gauge_preview validate --list
//   gauge_preview soak MODULE [--gauge NAME] [--flight 3h] [--rate 20] [--seed N] [--call-budget MS] [--format text|json|html] [--out FILE]
//   gauge_preview datasheet MODULE [--gauge NAME] [--out FILE.md]
//   gauge_preview serve MODULE [--gauge NAME] [--set VAR=VALUE]... [--link EVENT=VAR]... [--port N]
// and with every command but serve --time-limit SECONDS, how long the module may take (120 unless
// given). serve runs until it is ended, and a module that brings it down ends it with one line.
//
// Exit status 0 on success; 1 where the module is not a gauge module, a check fails, the module
// crashes, ends or hangs the host, or the output cannot be written, with one line per failure,
// each naming the module, or where a sheet's recipe file is wrong, with one line naming it; 2 for
// a command line it does not understand.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/trace/call_trace.h"
#include "host/file/module_file.h"
#include "host/loading/module_library.h"
#include "host/guard/process_guard.h"
#include "host/session/recording_host.h"
#include "tools/preview/bench/bench_server.h"
#include "tools/preview/cli/command_line.h"
#include "tools/preview/cli/sheet_recipe_file.h"
#include "tools/preview/drawing/contact_sheet.h"
#include "tools/preview/datasheet/datasheet.h"
#include "tools/preview/validation/inspect_command.h"
#include "tools/preview/cli/output_stream.h"
#include "tools/preview/drawing/png_file.h"
#include "tools/preview/drawing/preview_session.h"

namespace {

using namespace gauge_preview;

int Render(const PreviewCommand& command) {
    PreviewSession session(command.module_path, command.gauge_name);
    for (const EventLink& link : command.links) session.Link(link);
    for (const auto& [var_id, value] : command.settings) session.SetVariable(var_id, value);
    for (const PixelPos& point : command.points) session.PointAt(point.x, point.y);
    WritePng(session.Draw(), command.out_path);
    return 0;
}

int Sheet(const PreviewCommand& command) {
    // The recipe is read whole before any code of the module runs.
    const SheetRecipe recipe = command.recipe_path.empty() ? command.sheet : ReadSheetRecipeFile(command.recipe_path);
    PreviewSession session(command.module_path, command.gauge_name);
    WritePng(DrawContactSheet(session, recipe), command.out_path);
    return 0;
}

int Datasheet(const PreviewCommand& command) {
    PreviewSession session(command.module_path, command.gauge_name);
    const std::string module_name = std::filesystem::path(command.module_path).filename().string();
    if (command.out_path.empty()) {
        WriteDatasheet(session, module_name, std::cout);
        return 0;
    }
    std::ostringstream text;
    WriteDatasheet(session, module_name, text);
    std::ofstream file(command.out_path, std::ios::binary);
    file << text.str();
    file.close();
    if (!file) throw std::runtime_error(command.out_path + ": cannot be written");
    return 0;
}

int Serve(const PreviewCommand& command) {
    ServeBench({command.module_path, command.gauge_name, command.settings, command.links}, command.port, std::cout);
    return 0;
}

int Inspect(const PreviewCommand& command) { return InspectModule(command.module_path, std::cout); }

int Run(const PreviewCommand& command) {
    const std::string& module = command.module_path;
    try {
        switch (command.action) {
            case PreviewAction::Render: return Render(command);
            case PreviewAction::Sheet: return Sheet(command);
            case PreviewAction::Inspect: return Inspect(command);
            case PreviewAction::Validate:
            case PreviewAction::Fuzz:
            case PreviewAction::Soak: return 2;  // run by Validate(), Fuzz() and Soak(), outside the one guarded command
            case PreviewAction::Datasheet: return Datasheet(command);
            case PreviewAction::Serve: return Serve(command);
        }
    } catch (const gauge_host::ModuleLoadError& error) {
        std::cerr << "gauge_preview: " << error.what() << "\n";
    } catch (const RecipeFileError& error) {
        std::cerr << "gauge_preview: " << error.what() << "\n";
    } catch (const ModuleCheckFailure& failure) {
        for (const std::string& line : failure.lines) std::cerr << "gauge_preview: " << module << ": check failed: " << line << "\n";
    } catch (const std::exception& error) {
        std::cerr << "gauge_preview: " << module << ": " << error.what() << "\n";
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    PreviewCommand command;
    try {
        command = ParseCommandLine(argc, argv);
    } catch (const CommandLineError& error) {
        std::cerr << "gauge_preview: " << error.what() << "\n\n" << kUsage;
        return 2;
    }
    if (command.action == PreviewAction::Validate) return Validate(command.validate);
    if (command.action == PreviewAction::Soak) return Soak(command.soak);
    if (command.action == PreviewAction::Fuzz) return RunTellingRefusals(command.module_path, [&] { return Fuzz(command.fuzz); });

    // What a command prints goes out when it has finished, so that a module that brings the worker
    // down leaves one line about it and no half of a report. A bench page's address goes out at once.
    const bool serves = command.action == PreviewAction::Serve;
    DescriptorOutput standard_output(1);
    std::ostringstream finished_output;
    std::streambuf* const original_output = std::cout.rdbuf(serves ? static_cast<std::streambuf*>(&standard_output) : finished_output.rdbuf());
    gauge_host::GuardedCommand guarded;
    guarded.run = [&](const gauge_host::WorkerStart& start) {
        // A module stays loaded until the worker ends, as a host keeps its panel's gauges.
        gauge_host::KeepModulesLoadedUntilExit();
        if (!command.trace_path.empty()) gauge_host::TraceTo(command.trace_path);
        if (start.retrying_in_other_convention) gauge_host::TakeServiceCallsIn(gauge_host::ServiceConvention::Other);
        int command_status = Run(command);
        std::cout.rdbuf(&standard_output);
        std::cout << finished_output.str() << std::flush;
        if (!standard_output.error().empty()) {
            std::cerr << "gauge_preview: " << command.module_path << ": cannot write the output: " << standard_output.error() << "\n";
            command_status = 1;
        }
        return command_status;
    };
    // A bench a person already uses is not started again behind their back.
    if (serves) guarded.on_worker_down = [](const gauge_host::WorkerDown&) { return gauge_host::AfterWorkerDown::Stop; };
    // The trace is begun and ended by the parent: it outlives a worker the module brings down.
    if (!command.trace_path.empty()) {
        guarded.prepare = [&](std::span<unsigned char>) { gauge_host::StartTrace(command.trace_path); };
        guarded.finish = [&](int status, std::span<const unsigned char>) {
            gauge_host::CloseTrace(command.trace_path, "gauge_preview");
            return status;
        };
    }
    const int status = gauge_host::RunGuarded("gauge_preview", command.module_path, command.time_limit_seconds, guarded);
    std::cout.rdbuf(original_output);
    return status;
}
