// The panel services the modules use, one row each: the slot (where the frame's table holds the
// service), its name, what the host does when it is called, and what each of its argument words
// is. The recording host's tables in both calling conventions, the rules of the services' use and
// the trace's names all take what they need from this list; every slot of the table that is not in
// it is one no gauge module may call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "gauge_frame/gauge_frame.h"

namespace gauge_host {

// What one argument word of a service call is, and so what the host may require of it.
enum class ServiceArgument : std::uint8_t {
    Root,          // the gauge's root element: the element services work on the whole tree
    RoutineWord,   // the word the gauge routine was given, passed on
    MouseList,     // the gauge's mouse list, the one it installed first
    Header,        // the gauge's header
    GaugeSize,     // 4 bytes into this install's image record, where the gauge's size lies
    NewBinding,    // a binding of the module's own for the host to bind; an element's input is the host's to bind
    BoundBinding,  // a binding bound before, whose variable's value the host writes into it
    Event,         // an event's id
    EventValue,    // the value sent with it
};

// What the host does with a service call besides logging it.
enum class ServiceWork : std::uint8_t {
    None,
    TakeElementTree,      // fills the tree's host-owned fields, binds its inputs, hangs its image record on the root
    TakeMouseList,        // fills the list's host-owned fields
    RegisterMouseList,    // the list the pointer is dispatched to
    UnregisterMouseList,  // no list any more, where it was the registered one
    BindBinding,          // fills the binding's host-owned fields and keeps it among the gauge's own
    RefreshBinding,       // writes the variable's value into the binding
};

// SERVICE(name of the frame's slot, what the host does, argument words in order)
#define GAUGE_PANEL_SERVICES(SERVICE)                                           \
    SERVICE(QueryElements, None, Root)                                          \
    SERVICE(InstallElements, TakeElementTree, Root, RoutineWord)                \
    SERVICE(InitializeElements, None, Root)                                     \
    SERVICE(UpdateElements, None, Root)                                         \
    SERVICE(GenerateElements, None, Root, RoutineWord)                          \
    SERVICE(DrawElements, None, Root)                                           \
    SERVICE(ReleaseElements, None, Root)                                        \
    SERVICE(InstallMouseAreas, TakeMouseList, MouseList, Header, GaugeSize)     \
    SERVICE(RegisterMouseAreas, RegisterMouseList, MouseList, Header)           \
    SERVICE(UnregisterMouseAreas, UnregisterMouseList, MouseList, Header)       \
    SERVICE(SendEvent, None, Event, EventValue)                                 \
    SERVICE(BindVar, BindBinding, NewBinding)                                   \
    SERVICE(RefreshVar, RefreshBinding, BoundBinding)

// Service slots by number, as the module's calls arrive: the frame's table, slot n at 4 x n.
#define GAUGE_SERVICE_SLOT(name, ...) k##name = offsetof(PanelServices, name) / sizeof(UnusedServiceSlot),
enum ServiceSlot : int { GAUGE_PANEL_SERVICES(GAUGE_SERVICE_SLOT) };
#undef GAUGE_SERVICE_SLOT

// Every slot of the frame's table, used or not.
inline constexpr int kServiceSlotCount = sizeof(PanelServices) / sizeof(UnusedServiceSlot);

inline constexpr std::size_t kMostServiceArguments = 3;

struct PanelService {
    int slot;
    const char* name;
    ServiceWork work;
    std::array<ServiceArgument, kMostServiceArguments> argument_words;
    std::size_t argument_count;

    std::span<const ServiceArgument> arguments() const { return {argument_words.data(), argument_count}; }
    // The place of the word of that kind among the arguments, or argument_count where there is none.
    constexpr std::size_t Position(ServiceArgument kind) const {
        std::size_t position = 0;
        while (position < argument_count && argument_words[position] != kind) ++position;
        return position;
    }
};

namespace panel_service_rows {
using enum ServiceArgument;
using enum ServiceWork;
#define GAUGE_SERVICE_ROW(name, work, ...) \
    PanelService{k##name, #name, work, {__VA_ARGS__}, std::initializer_list<ServiceArgument>{__VA_ARGS__}.size()},
inline constexpr PanelService kRows[] = {GAUGE_PANEL_SERVICES(GAUGE_SERVICE_ROW)};
#undef GAUGE_SERVICE_ROW
}  // namespace panel_service_rows

inline constexpr std::span<const PanelService> kPanelServices = panel_service_rows::kRows;

// The service of that slot, or null for a slot no gauge module may call.
constexpr const PanelService* FindPanelService(int slot) {
    for (const PanelService& service : kPanelServices)
        if (service.slot == slot) return &service;
    return nullptr;
}

// "InstallElements", for service slot 25; "a service" for a slot not in the list.
inline const char* ServiceName(int slot) {
    const PanelService* service = FindPanelService(slot);
    return service != nullptr ? service->name : "a service";
}

}  // namespace gauge_host
