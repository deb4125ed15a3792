/*
 * Judges one service call by its caller and its raw argument words. A call from the init, deinit
 * or entry routine gets one finding and nothing more. Otherwise the panel-service row for the slot
 * says where the root, mouse-list, header, new-binding and event words lie, and each word the call
 * gave is compared with the gauge's own records. The first InstallMouseAreas list becomes the list
 * later mouse calls must match, so calls must be judged in the order they were made.
 */
#include "host/session/service_use.h"

#include <algorithm>

#include "gauge_frame/gauge_frame.h"
#include "host/core/module_image.h"
#include "host/session/panel_services.h"

namespace gauge_host {

Findings ServiceUse::Check(const Caller& caller, int slot, const std::vector<std::uint32_t>& args) {
    Findings findings;
    const std::string service = ServiceName(slot);
    const std::string from = " from " + caller.call;
    // These three callers return at once with their single finding, so none of the argument checks
    // below runs for them.
    if (caller.kind == CallerKind::Init || caller.kind == CallerKind::Deinit || caller.kind == CallerKind::Entry) {
        findings.push_back({Check::ServicesNoneFromEntry, service + " called" + from + ", which runs outside the host's driving of the gauge"});
        return findings;
    }
    const PanelService* row = FindPanelService(slot);
    // A slot with no row has no known argument layout and yields no findings.
    if (row == nullptr) return findings;
    // The argument word of that kind, where the service takes one and the call gave it.
    const auto word = [&](ServiceArgument kind) -> const std::uint32_t* {
        const std::size_t position = row->Position(kind);
        // A call that passed too few words to reach the row's position gives null, and the check
        // for that word is skipped.
        return position < args.size() ? &args[position] : nullptr;
    };
    const std::uintptr_t root = reinterpret_cast<std::uintptr_t>(*root_variable_);
    // Both the root read through the gauge's root variable and whatever root_ref points at now are
    // accepted.
    if (const std::uint32_t* given = word(ServiceArgument::Root);
        given != nullptr && *given != root && *given != reinterpret_cast<std::uintptr_t>(*header_->root_ref))
        findings.push_back({Check::ServicesElementRoot,
                            service + " was given " + AddressText(*given) + from + ", not the gauge's root " + AddressText(root)});
    const std::uint32_t* list = word(ServiceArgument::MouseList);
    const std::uint32_t* header_given = word(ServiceArgument::Header);
    if (list != nullptr && header_given != nullptr) {
        // Only InstallMouseAreas fixes the expected list, and only once. A list given to another
        // mouse service before then goes unchecked, and an installed list word of 0 leaves it
        // unset.
        if (mouse_list_ == 0 && slot == kInstallMouseAreas) mouse_list_ = *list;
        if (mouse_list_ != 0 && *list != mouse_list_)
            findings.push_back({Check::ServicesMouseList, service + " was given the list at " + AddressText(*list) + from +
                                                              ", not the gauge's list at " + AddressText(mouse_list_)});
        const std::uintptr_t header = reinterpret_cast<std::uintptr_t>(header_);
        if (*header_given != header)
            findings.push_back({Check::ServicesMouseList, service + " was given the header at " + AddressText(*header_given) + from +
                                                              ", not the gauge's header at " + AddressText(header)});
    }
    if (const std::uint32_t* binding = word(ServiceArgument::NewBinding)) {
        const auto inside = [&](const auto& element) { return *binding >= element.first && *binding < element.second; };
        // A binding word anywhere inside an element record's half-open range, not just at its
        // start, counts as an element's input.
        if (std::any_of(elements_.begin(), elements_.end(), inside))
            findings.push_back({Check::ServicesBindings, service + " was given the binding at " + AddressText(*binding) + from +
                                                             ", an element's input, which the host binds itself"});
    }
    if (word(ServiceArgument::Event) != nullptr) {
        // A callback gets its own check. Any other caller that is not a mouse handler, such as a
        // gauge routine or the host itself, fails the handler check instead.
        if (caller.kind == CallerKind::Callback)
            findings.push_back({Check::ServicesEventsFromCallbacks,
                                service + from + ": a callback runs every frame, so it would send the event every frame"});
        else if (caller.kind != CallerKind::Handler)
            findings.push_back({Check::ServicesEventsFromHandlers, service + from + ", where events answer the pilot's pointer"});
    }
    return findings;
}

}  // namespace gauge_host
