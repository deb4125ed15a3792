/*
 * Runs the registry's checks on one module up to the install phase, then prints what that run
 * read: the needed libraries, each gauge's header and element tree, each installed gauge's mouse
 * list, the resources and version strings, and last each check's result with a summary line. The
 * exit code comes from those results, with warnings not counted as failures.
 */
#include "tools/preview/validation/inspect_command.h"

#include "host/checks/check_run.h"
#include "tools/preview/validation/check_report.h"
#include "tools/preview/validation/module_report.h"

namespace gauge_preview {

int InspectModule(const std::string& path, std::ostream& out) {
    gauge_host::CheckRun run(path, {.reported = nullptr, .last_phase = gauge_host::CheckPhase::Install, .kept_gauge = std::nullopt, .behaviour = {}});
    run.Run();
    // A file that is no gauge module the host can read gets the one line that says why.
    if (run.load_error() && run.blocked()) throw *run.load_error();

    out << "module " << path << "\n";
    const gauge_host::ModuleFile& file = *run.file();
    // Prints "needs no library" where the list is empty, otherwise "needs " followed by the names
    // joined with commas, e.g. "needs a, b".
    out << "needs " << (file.needed_libraries().empty() ? "no library" : "");
    for (std::size_t i = 0; i < file.needed_libraries().size(); ++i) out << (i == 0 ? "" : ", ") << file.needed_libraries()[i];
    out << "\n";
    const gauge_host::ModuleRecords* records = run.file_records();
    for (const gauge_host::GaugeRecords& gauge : records->gauges) {
        if (!gauge.header_read) continue;
        PrintGaugeHeader(out, gauge.header, gauge_host::PrintableText(gauge.name));
        PrintElementTree(out, gauge.elements);
    }
    if (run.installs().empty()) out << "mouse list not read: the module is not loaded while a blocking check below fails\n";
    for (const gauge_host::InstallObservation& install : run.installs()) {
        if (!install.mouse_list) continue;
        // A gauge's name heads its mouse list only where several gauges were installed; a single
        // list needs no heading.
        if (run.installs().size() > 1) out << "gauge \"" << gauge_host::PrintableText(install.gauge_name) << "\"\n";
        PrintMouseList(out, *install.mouse_list);
    }
    PrintResources(out, *run.resources());
    PrintVersionStrings(out, *run.resources());

    out << "checks\n";
    ModuleReport report{path, std::nullopt, run.ReportedResults(), run.call_times()};
    WriteResultLines(out, report.results);
    out << SummaryLine(report) << "\n";
    // Strict is off here, so a warning alone does not make the result 1, as it would under
    // validate's strict option.
    return Failed(report, false) ? 1 : 0;
}

}  // namespace gauge_preview
