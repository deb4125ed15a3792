/*
 * Reads and checks the records a module reaches from Linkage and ImportTable, and keeps every
 * broken rule in ModuleRecords::problems instead of stopping at the first. ReadModuleRecords first
 * collects the gauge header addresses from Linkage's null-ended list, then checks ImportTable,
 * then reads every listed header and its name. Only after all names are known does it read each
 * gauge's routines, root variable and element tree, so that a problem can name a gauge by its name
 * when no other gauge shares it. Find, Named and UnknownGaugeLine then let commands look gauges up
 * by name.
 */
#include "host/records/module_records.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "host/core/text_format.h"

namespace gauge_host {

// Returns the first gauge in Linkage order whose name matches, and null where there are no gauges
// or no match. An empty request matches the first gauge. A gauge whose name could not be read has
// an empty name, so a non-empty request never reaches it.
const GaugeRecords* ModuleRecords::Find(const std::string& name) const {
    for (const GaugeRecords& gauge : gauges)
        if (name.empty() || gauge.name == name) return &gauge;
    return nullptr;
}

const GaugeRecords& ModuleRecords::Named(const std::string& name) const {
    if (const GaugeRecords* gauge = Find(name)) return *gauge;
    // The message lists every gauge the module has, so the caller sees which names would have
    // worked.
    throw std::runtime_error(UnknownGaugeLine(name));
}

std::string ModuleRecords::UnknownGaugeLine(const std::string& name) const {
    std::string names;
    // Builds "A", "B" with a quote before the first name and a comma before each later one, each
    // name passed through PrintableText. With no gauges the list stays empty.
    for (const GaugeRecords& gauge : gauges) names += (names.empty() ? "\"" : ", \"") + PrintableText(gauge.name) + "\"";
    return "the module has no gauge named \"" + PrintableText(name) + "\"; its gauges are " + names;
}

namespace {

std::uintptr_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// Offsets of the seven routine fields, with their names as the host knows them.
struct RoutineField {
    const char* name;
    std::uintptr_t (*read)(const GaugeHeader&);
};
// Each entry pulls one routine pointer out of a header as an integer address, so ReadGauge can
// check all seven in one loop. Problems are reported in this order.
const RoutineField kRoutines[] = {
    {"query", [](const GaugeHeader& h) { return Address(reinterpret_cast<const void*>(h.query)); }},
    {"install", [](const GaugeHeader& h) { return Address(reinterpret_cast<const void*>(h.install)); }},
    {"initialize", [](const GaugeHeader& h) { return Address(reinterpret_cast<const void*>(h.initialize)); }},
    {"update", [](const GaugeHeader& h) { return Address(reinterpret_cast<const void*>(h.update)); }},
    {"generate", [](const GaugeHeader& h) { return Address(reinterpret_cast<const void*>(h.generate)); }},
    {"draw", [](const GaugeHeader& h) { return Address(reinterpret_cast<const void*>(h.draw)); }},
    {"kill", [](const GaugeHeader& h) { return Address(reinterpret_cast<const void*>(h.kill)); }},
};

// Copies the header at header_address out of the image. header_read is set only once the whole
// header lies inside the module, and ReadModuleRecords skips every later step for a gauge without
// it.
void ReadHeader(const ModuleImage& image, GaugeRecords& gauge, Findings& problems) {
    const std::string where = "the gauge header at " + AddressText(gauge.header_address);
    if (!image.ReadRecord(gauge.header_address, gauge.header)) {
        problems.push_back({Check::GaugesHeader, where + " does not lie wholly inside the module"});
        return;
    }
    gauge.header_read = true;
    // The name pointer is followed only through the image, bounded by kLongestGaugeName. On
    // failure the name stays empty, and ReadModuleRecords then never labels the gauge by it or
    // reports it as shared.
    if (auto name = image.ReadText(Address(gauge.header.gauge_name), kLongestGaugeName)) gauge.name = *name;
    else problems.push_back({Check::GaugesName, where + ": its name is not a text of at most " +
                                                    std::to_string(kLongestGaugeName) + " characters inside the module"});
}

// `gauge_name` is how problems name the gauge: by its name where that tells it apart.
void ReadGauge(const ModuleImage& image, GaugeRecords& gauge, const std::string& gauge_name,
               Findings& problems) {
    // Zero is reported as missing before IsCodeOrNull is asked, so every one of the seven routines
    // is required.
    for (const RoutineField& routine : kRoutines) {
        const std::uintptr_t address = routine.read(gauge.header);
        if (address == 0 || !IsCodeOrNull(image, address))
            problems.push_back({Check::GaugesRoutines, gauge_name + ": its " + routine.name + " routine is " +
                                                           (address == 0 ? "missing" : "not code of the module")});
    }
    std::uint32_t root = 0;
    // root_ref points at a 32-bit variable that holds the root element. It is read through the
    // image. When it cannot be read, root stays 0 and no element tree is walked.
    if (!image.ReadRecord(Address(gauge.header.root_ref), root)) {
        problems.push_back({Check::GaugesRootVariable, gauge_name + ": its root_ref does not point at a variable inside the module"});
        return;
    }
    gauge.root = root;
    // The walk's own problems are copied into the module's list with the gauge's label put in
    // front.
    gauge.elements = WalkElementTree(image, root, gauge.header_address);
    for (const Finding& problem : gauge.elements.problems) problems.push_back({problem.check, gauge_name + ": " + problem.text});
}

}  // namespace

ModuleRecords ReadModuleRecords(const ModuleImage& image, std::uintptr_t linkage, std::uintptr_t import_table) {
    ModuleRecords records;
    auto problem = [&](Check check, std::string text) { records.problems.push_back({check, std::move(text)}); };

    ModuleLinkage head{};
    // Only the fixed part of Linkage, up to where the gauge list begins, is read here. The list is
    // read one entry at a time, so its length need not be known in advance.
    if (!image.Read(linkage, &head, offsetof(ModuleLinkage, gauges))) {
        problem(Check::LinkageGaugeList, "Linkage does not lie inside the module");
    } else {
        if (!IsCodeOrNull(image, Address(reinterpret_cast<const void*>(head.init_routine))))
            problem(Check::LinkageRoutines, "Linkage's init routine is not code of the module");
        if (!IsCodeOrNull(image, Address(reinterpret_cast<const void*>(head.deinit_routine))))
            problem(Check::LinkageRoutines, "Linkage's deinit routine is not code of the module");
        // Holds each header address already reported as repeated, so an entry listed three times
        // gives one problem, not two.
        std::set<std::uint32_t> listed_twice;
        for (std::size_t index = 0;; ++index) {
            std::uint32_t entry = 0;
            // Entries are 32-bit addresses, 4 bytes apart from the start of the list. Reaching the
            // module's end before a zero entry stops the list.
            if (!image.ReadRecord(linkage + offsetof(ModuleLinkage, gauges) + index * 4, entry)) {
                problem(Check::LinkageGaugeList, "Linkage's gauge list has no null end inside the module");
                break;
            }
            if (entry == 0) break;
            // This check comes after the null test, so exactly kMostGauges entries followed by a
            // null end pass. A 65th non-null entry stops the walk, and the entries before it are
            // kept.
            if (index == kMostGauges) {
                problem(Check::LinkageGaugeList, "Linkage lists more than " + std::to_string(kMostGauges) + " gauges");
                break;
            }
            const bool listed_before = std::any_of(records.gauges.begin(), records.gauges.end(),
                                                   [&](const GaugeRecords& gauge) { return gauge.header_address == entry; });
            if (listed_before) {
                if (listed_twice.insert(entry).second)
                    problem(Check::LinkageGaugeList, "Linkage lists the gauge header at " + AddressText(entry) + " more than once");
                // A repeat adds no second GaugeRecords, so each header is read and checked once.
                continue;
            }
            records.gauges.push_back({});
            records.gauges.back().header_address = entry;
        }
        // This also fires when the list breaks or ends at its very first entry.
        if (records.gauges.empty()) problem(Check::LinkageGaugeList, "Linkage lists no gauge");
    }

    // The first entry and the end entry that must follow it.
    ImportEntry imports[2] = {};
    // The table must be readable and writable. The second Holds call, without access flags, only
    // tells read-only memory apart from memory outside the module, for the message.
    if (!image.Holds(import_table, sizeof imports, kRead | kWrite))
        problem(Check::ImportTableRecord, image.Holds(import_table, sizeof imports) ? "ImportTable lies in read-only memory, where the host writes "
                                                            "its service table's address"
                                                          : "ImportTable does not lie wholly inside the module");
    else if (image.Read(import_table, imports, sizeof imports) && imports[1].module_id != 0)
        problem(Check::ImportTableRecord, "ImportTable has no end entry (module_id 0) after its first entry");

    // The host knows a gauge by its name, so no two may share one.
    for (GaugeRecords& gauge : records.gauges) ReadHeader(image, gauge, records.problems);
    // Names are compared only among headers that were read. Each gauge carrying a shared non-empty
    // name gets its own problem. A gauge is labelled by its name only when that name is non-empty
    // and unique, and otherwise by its header address. For example, two gauges both named "fuel"
    // are each labelled by their address.
    for (GaugeRecords& gauge : records.gauges) {
        if (!gauge.header_read) continue;
        const auto same_name = std::count_if(records.gauges.begin(), records.gauges.end(),
                                             [&](const GaugeRecords& other) { return other.header_read && other.name == gauge.name; });
        const std::string address = "the gauge header at " + AddressText(gauge.header_address);
        if (same_name > 1 && !gauge.name.empty())
            problem(Check::GaugesName, address + ": its name \"" + PrintableText(gauge.name) + "\" is another gauge's too");
        ReadGauge(image, gauge, same_name == 1 && !gauge.name.empty() ? "gauge \"" + PrintableText(gauge.name) + "\"" : address,
                  records.problems);
    }
    return records;
}

}  // namespace gauge_host
