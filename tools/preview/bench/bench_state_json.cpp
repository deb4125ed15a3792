/*
 * Converts a BenchState into the JSON object the API returns: ElementJson builds one element and
 * StateObject builds the whole. Each section starts as an empty array, an empty object or null and
 * is then filled from the state's vectors. A gauge with no variables, events or links therefore
 * still gives every key. Event ids and mouse masks are written as uppercase hex text, while
 * variable ids stay numbers.
 */
#include "tools/preview/bench/bench_state_json.h"

#include <nlohmann/json.hpp>

#include "host/records/element_tree.h"
#include "host/core/text_format.h"

namespace gauge_preview {

namespace {

using nlohmann::json;

// A point becomes a two-number array, e.g. {3, 7} gives [3,7].
json Point(PixelPos point) { return json::array({point.x, point.y}); }

// `index` is the element's place in state.elements, which follows the element walk's order.
json ElementJson(std::size_t index, const BenchElement& element) {
    json shown = {{"index", index},
                  {"depth", element.depth},
                  {"kind", gauge_host::ElementKindName(element.type)},
                  {"bitmap", element.resource_id},
                  {"position", Point(element.position)},
                  {"offset", Point(element.offset)},
                  {"inputs", json::object()}};
    // "inputs" starts as an empty object, so an element bound to nothing shows {}. A slider bound
    // on both axes gives {"x": id, "y": id}.
    for (const auto& [role, id] : element.inputs) shown["inputs"][role] = id;
    // A reading is present only when the last frame's readings lined up with the elements;
    // otherwise the key is left out.
    if (element.reading) {
        const ElementReading& reading = *element.reading;
        json& read = shown["reading"] = {{"bitmap", reading.bitmap}};
        // The reading's fields depend on the kind: a needle adds "value", an icon gives the same
        // value as "callback_result" plus "picture", and a slider adds "shift". Other kinds have
        // only "bitmap".
        if (element.type == kNeedle) read["value"] = reading.value;
        if (element.type == kIcon) {
            read["callback_result"] = reading.value;
            read["picture"] = reading.picture;
        }
        if (element.type == kSlider) read["shift"] = Point(reading.shift);
    }
    return shown;
}

json StateObject(const BenchState& state) {
    // "last_point" stays null until a point has been made.
    json out = {{"gauge", {{"name", state.gauge_name}, {"module", state.module_path}, {"width", state.width}, {"height", state.height}}},
                {"variables", json::array()},
                {"events", json::array()},
                {"events_sent", state.events_sent},
                {"elements", json::array()},
                {"mouse_columns", json::array()},
                {"links", json::array()},
                {"last_point", nullptr},
                {"frames_drawn", state.frames_drawn},
                {"module_calls",
                 {{"made", state.module_calls.made},
                  {"overlapping", state.module_calls.overlapping},
                  {"most_at_once", state.module_calls.most_at_once}}}};
    for (const BenchVariable& variable : state.variables)
        out["variables"].push_back(
            {{"id", variable.id}, {"value", variable.value}, {"roles", variable.roles}, {"range", {variable.low, variable.high}}});
    for (const SentEvent& event : state.events)
        out["events"].push_back({{"number", event.number}, {"id", gauge_host::HexText(event.event_id, 1, gauge_host::LetterCase::Upper)}, {"value", event.value},
                                 {"set_variables", event.set_variables}});
    for (std::size_t i = 0; i < state.elements.size(); ++i) out["elements"].push_back(ElementJson(i, state.elements[i]));
    for (const MouseColumn& column : state.mouse_columns)
        out["mouse_columns"].push_back({{"record", column.record},
                                        {"box", {{"x", column.box.x}, {"y", column.box.y}, {"width", column.box.width}, {"height", column.box.height}}},
                                        {"mask", gauge_host::HexText(column.mask, 8, gauge_host::LetterCase::Upper)},
                                        {"takes_drags", column.takes_drags}});
    for (const EventLink& link : state.links) out["links"].push_back({{"event", gauge_host::HexText(link.event_id, 1, gauge_host::LetterCase::Upper)}, {"variable", link.var_id}});
    if (state.last_point) {
        const PointOutcome& point = *state.last_point;
        // "record" is null when the point hit no mouse area.
        out["last_point"] = {{"x", point.x}, {"y", point.y}, {"drag", point.drag}, {"delivered", point.delivered},
                             {"record", point.record ? json(*point.record) : json(nullptr)}};
    }
    return out;
}

}  // namespace

// dump with its defaults throws on text that is not UTF-8, which is the throw the header gives.
std::string StateJson(const BenchState& state) { return StateObject(state).dump(); }

}  // namespace gauge_preview
