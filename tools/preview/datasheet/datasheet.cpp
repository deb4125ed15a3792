/*
 * Writes a gauge's datasheet in Markdown by questioning the loaded gauge through the session's
 * recording host. The element walk gives the elements in drawing order and what each follows, and
 * the recorded service calls give the variables the module binds and refreshes. The registered
 * mouse list gives the columns: each is probed by pointing at its rows and collecting the events
 * sent, or, where none is sent, by comparing callback results before and after a click. Write runs
 * the sections in order, so the bindings are read from the call record before the mouse probing
 * clears it.
 */
#include "tools/preview/datasheet/datasheet.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/records/element_tree.h"
#include "host/core/module_image.h"
#include "host/records/mouse_list.h"
#include "host/core/text_format.h"
#include "tools/preview/drawing/gauge_drawing.h"

namespace gauge_preview {

namespace {

using gauge_host::ElementRecord;
using gauge_host::MouseRecord;

// The top of the setting range the axis text names; SliderShift is given it to find how far the
// whole range moves a slider.
constexpr double kFullSetting = 16383;
// The setting is listed every this many rows of a column, from its top to where it stops changing.
constexpr std::int32_t kRowsBetweenSamples = 20;

// A scale as a whole number of pixels over 16384 where it is one, as the gauges write them.
std::string Scale(double scale) {
    // A scale of 0.5 gives 8192, a whole number, so "8192/16384"; a product that is not whole
    // prints the scale itself.
    const double pixels = scale * 16384;
    return pixels == std::round(pixels) ? gauge_host::NumberText(pixels, 10) + "/16384" : gauge_host::NumberText(scale, 10);
}

std::string Axis(const VarBinding& binding, double scale, const char* axis, const char* growing, const char* shrinking) {
    // An axis with no variable or a zero scale never moves and gives empty text, which the slider
    // case relies on to join or drop axes.
    if (binding.var_id == 0 || scale == 0) return "";
    const std::int32_t shift = SliderShift(kFullSetting, scale);
    // The sign of the shift picks the direction word and its size the pixel count: a shift of -40
    // on x reads "40 pixels left".
    return "host variable " + std::to_string(binding.var_id) + " in " + axis + ": " + Scale(scale) +
           " pixels a unit, so 0 to 16383 moves it " + std::to_string(std::abs(shift)) + " pixels " +
           (shift < 0 ? shrinking : growing);
}

class Datasheet {
public:
    // The host is taken from the session once; the session is still needed for the gauge's name,
    // its pictures and drawing a frame.
    Datasheet(PreviewSession& session, std::ostream& out) : session_(session), host_(session.host()), out_(out) {}

    void Write(const std::string& module_name) {
        const gauge_host::ElementWalk walk = host_.WalkElements();
        // The first element walked is taken as the background, and its bitmap's size is given as
        // the gauge's size.
        const ElementRecord& background = walk.elements.front();
        const gauge_host::Bitmap* picture = session_.pictures().Find(background.record.base.resource_id);
        out_ << "## " << gauge_host::PrintableText(session_.gauge_name()) << "\n\n"
             << "| | |\n|---|---|\n"
             << "| module file | `" << module_name << "` |\n"
             << "| gauge name, as a panel names it | `" << gauge_host::PrintableText(session_.gauge_name()) << "` |\n"
             << "| size | " << picture->width << " x " << picture->height << " pixels (its background, bitmap "
             << background.record.base.resource_id << ") |\n\n";
        WriteElements(walk);
        WriteOwnVariables();
        WriteMouseColumns(walk);
    }

private:
    void WriteElements(const gauge_host::ElementWalk& walk) {
        out_ << "### Elements, in drawing order\n\n"
             << "| # | element | bitmap | placed at | follows |\n|---|---|---|---|---|\n";
        int number = 0;
        for (const ElementRecord& element : walk.elements) {
            const ElementBase& base = element.record.base;
            std::string kind = gauge_host::ElementKindName(element.type()), follows = "nothing: it does not move";
            switch (element.type()) {
                case kStaticImage:
                    if (element.depth == 0) kind += " (the background)";
                    break;
                case kSlider: {
                    const SliderElement& slider = element.record.slider;
                    const std::string x = Axis(slider.input_var_x, slider.scale_x, "x", "right", "left");
                    const std::string y = Axis(slider.input_var_y, slider.scale_y, "y", "down", "up");
                    // With both axes bound they are joined with "; "; with one, that one alone.
                    follows = x.empty() ? y : y.empty() ? x : x + "; " + y;
                    if (follows.empty()) follows = "nothing: both scales are 0";
                    break;
                }
                case kNeedle: {
                    const NeedleElement& needle = element.record.needle;
                    follows = (needle.input_var.var_id != 0 ? "host variable " + std::to_string(needle.input_var.var_id)
                                                            : std::string("no host variable")) +
                              (needle.callback != nullptr ? ", through the module's callback" : "");
                    // The range is the first and last calibration points in the order the element
                    // lists them, not their smallest and largest.
                    if (!element.scale.empty())
                        follows += "; its scale reads " + gauge_host::NumberText(element.scale.front().value, 10) + " to " +
                                   gauge_host::NumberText(element.scale.back().value, 10) + " over " + std::to_string(element.scale.size()) +
                                   " calibration points";
                    break;
                }
                case kIcon: {
                    const IconElement& icon = element.record.icon;
                    follows = (icon.callback != nullptr ? std::string("the module's callback") : std::string("no callback")) +
                              " chooses one of " + std::to_string(icon.picture_count) + " pictures: " + PictureList(icon);
                    if (icon.input_var.var_id != 0) follows += "; it is given host variable " + std::to_string(icon.input_var.var_id);
                    break;
                }
            }
            out_ << "| " << ++number << " | " << kind << " | " << base.resource_id << " | " << gauge_host::PointText(base.position) << " | "
                 << follows << " |\n";
        }
        out_ << "\n";
    }

    // The bitmaps an icon shows: from its resource id upward, in id order.
    std::string PictureList(const IconElement& icon) const {
        std::string list;
        // Each index is mapped through the module's bitmap ids from the icon's first id; an index
        // with no bitmap gets 0 from value_or and prints as missing.
        for (std::uint32_t index = 0; index < icon.picture_count; ++index) {
            const std::uint32_t id = PictureId(icon.header.resource_id, index);
            list += (index == 0 ? "" : ", ") + std::string("picture ") + std::to_string(index) + " is bitmap " +
                    (id != 0 ? std::to_string(id) : "(missing)");
        }
        return list;
    }

    std::uint32_t PictureId(std::uint32_t first, std::uint32_t index) const {
        return gauge_host::IconPictureId(gauge_host::BitmapIds(host_.resources()), first, index).value_or(0);
    }

    // The bindings the module handed BindVar while it was installed, and whether a frame refreshes them.
    void WriteOwnVariables() {
        std::vector<std::uint32_t> bound;
        // Only BindVar calls recorded before this point count; clearing the record then lets the
        // one frame drawn next show which bound addresses it refreshes.
        for (const gauge_host::ServiceCall& call : host_.calls())
            if (call.slot == gauge_host::kBindVar) bound.push_back(call.args[0]);
        host_.ClearCalls();
        session_.Draw();
        std::set<std::uint32_t> refreshed;
        for (const gauge_host::ServiceCall& call : host_.calls())
            if (call.slot == gauge_host::kRefreshVar) refreshed.insert(call.args[0]);
        out_ << "### Host variables the module binds itself\n\n";
        if (bound.empty()) out_ << "None: every variable it reads is bound to one of its elements.\n";
        for (std::uint32_t address : bound) {
            VarBinding binding{};
            // Each recorded argument is an address in the module's image, and the binding record
            // read there gives the variable's id.
            host_.module().image().ReadRecord(address, binding);
            out_ << "- host variable " << binding.var_id << ": bound when the gauge is installed"
                 << (refreshed.count(address) ? ", read afresh every time the gauge is drawn" : "") << "\n";
        }
        out_ << "\n";
    }

    // What each callback element shows in the next frame, by element.
    std::map<std::uintptr_t, double> CallbackResults() {
        std::map<std::uintptr_t, double> results;
        // Needle callbacks give the value they read, and icon callbacks' results go through
        // IconPictureIndex with the picture count, so the map holds the picture shown. Keys are
        // element addresses, so two calls can be compared element by element.
        for (const ElementRecord& element : host_.WalkElements().elements) {
            if (element.type() == kNeedle && element.record.needle.callback != nullptr)
                results[element.address] = host_.CallElementCallback(*reinterpret_cast<NeedleElement*>(element.address));
            if (element.type() == kIcon && element.record.icon.callback != nullptr)
                results[element.address] = IconPictureIndex(
                    host_.CallElementCallback(*reinterpret_cast<IconElement*>(element.address)), element.record.icon.picture_count);
        }
        return results;
    }

    // The events one point at (x, y) sends, as (id, value).
    std::vector<std::pair<std::uint32_t, std::int32_t>> EventsAt(std::int32_t x, std::int32_t y) {
        // Clearing first leaves only this point's calls, so every SendEvent found here was sent by
        // pointing at (x, y).
        host_.ClearCalls();
        host_.PointAt(x, y);
        std::vector<std::pair<std::uint32_t, std::int32_t>> events;
        for (const gauge_host::ServiceCall& call : host_.calls())
            if (call.slot == gauge_host::kSendEvent) events.push_back({call.args[0], static_cast<std::int32_t>(call.args[1])});
        return events;
    }

    void WriteMouseColumns(const gauge_host::ElementWalk& walk) {
        out_ << "### Mouse columns\n\n"
             << "Found by pointing at every row of each column through the gauge's mouse list; rows are "
                "background pixels.\n\n"
             << "| column | pointing there | the setting by row | dead rows |\n|---|---|---|---|\n";
        for (const MouseRecord& record : host_.WalkRegisteredMouseList().records) {
            // Only areas of kind kChild with a positive width and height are probed.
            if (record.area.kind != kChild || record.placed.width <= 0 || record.placed.height <= 0) continue;
            const PixelRect& box = record.placed;
            // The column is probed at its middle x: x 10 and width 5 give 12; rows run from the
            // top to the bottom inclusive.
            const std::int32_t x = box.x + box.width / 2, top = box.y, bottom = box.y + box.height - 1;
            out_ << "| x " << box.x << " to " << box.x + box.width - 1 << ", y " << top << " to " << bottom << " | ";
            const std::map<std::uintptr_t, double> before = CallbackResults();
            // One point at the middle row decides: if it sends no event, the column is described
            // by what that point changed in the callbacks' results instead of row by row.
            if (EventsAt(x, box.y + box.height / 2).empty()) {
                WriteClick(walk, before);
                EventsAt(x, box.y + box.height / 2);  // the second click leaves the module as it was
                continue;
            }
            WriteRows(x, top, bottom);
        }
        out_ << "\n";
    }

    void WriteClick(const gauge_host::ElementWalk& walk, const std::map<std::uintptr_t, double>& before) {
        const std::map<std::uintptr_t, double> after = CallbackResults();
        std::string changes;
        for (const ElementRecord& element : walk.elements) {
            // Elements missing from either map, or whose result did not change, are left out.
            auto was = before.find(element.address), now = after.find(element.address);
            if (was == before.end() || now == after.end() || was->second == now->second) continue;
            const std::string name = std::string(gauge_host::ElementKindName(element.type())) + " of bitmap " +
                                     std::to_string(element.record.base.resource_id);
            if (element.type() == kIcon) {
                const std::uint32_t first = element.record.icon.header.resource_id;
                // For an icon the picture indexes before and after are also turned into bitmap ids
                // from the icon's first id.
                changes += (changes.empty() ? "" : "; ") + name + " shows picture " + gauge_host::NumberText(now->second, 10) + " (bitmap " +
                           std::to_string(PictureId(first, static_cast<std::uint32_t>(now->second))) + ") instead of " +
                           gauge_host::NumberText(was->second, 10) + " (bitmap " + std::to_string(PictureId(first, static_cast<std::uint32_t>(was->second))) + ")";
            } else {
                changes += (changes.empty() ? "" : "; ") + name + " reads " + gauge_host::NumberText(now->second, 10) + " instead of " + gauge_host::NumberText(was->second, 10);
            }
        }
        out_ << "sends no event; a click changes the next frame: " << (changes.empty() ? "nothing the host draws" : changes)
             << ", and a second click changes it back | | |\n";
    }

    void WriteRows(std::int32_t x, std::int32_t top, std::int32_t bottom) {
        std::set<std::uint32_t> ids;
        std::vector<std::int32_t> values;  // the last value each row sends
        // Every row is pointed at once; a row that sends nothing counts as 0, otherwise as the
        // last event's value, and the ids are gathered over all rows.
        for (std::int32_t row = top; row <= bottom; ++row) {
            const auto events = EventsAt(x, row);
            for (const auto& event : events) ids.insert(event.first);
            values.push_back(events.empty() ? 0 : events.back().second);
        }
        std::string sent;
        for (std::uint32_t id : ids) sent += (sent.empty() ? "" : ", ") + gauge_host::HexText(id, 0, gauge_host::LetterCase::Upper) + " (" + std::to_string(id) + ")";
        out_ << "sends event " << sent << " | ";
        // Where the setting stops changing: the first row of the run of equal values that reaches
        // the bottom of the column.
        std::size_t dead = values.size() - 1;
        while (dead > 0 && values[dead - 1] == values.back()) --dead;
        std::string samples;
        auto sample = [&](std::size_t row) {
            samples += (samples.empty() ? "" : ", ") + std::string("row ") + std::to_string(top + row) + " " + std::to_string(values[row]);
        };
        // Every twentieth row up to the dead row is sampled, then the dead row itself if the
        // stride missed it: dead 45 gives rows 0, 20, 40 and 45 below the top.
        for (std::size_t row = 0; row <= dead; row += kRowsBetweenSamples) sample(row);
        if (dead % kRowsBetweenSamples != 0) sample(dead);
        out_ << values.front() << " at row " << top << " to " << values[dead] << " at row " << top + static_cast<std::int32_t>(dead)
             << ": " << samples << " | ";
        // With values 3, 5, 7, 7, 7 dead is 2, so rows top+2 to bottom are listed as dead, all
        // sending 7; a last row differing from the one above it gives none.
        if (dead + 1 < values.size()) out_ << top + static_cast<std::int32_t>(dead) << " to " << bottom << ", all sending " << values.back();
        else out_ << "none";
        out_ << " |\n";
    }

    PreviewSession& session_;
    gauge_host::RecordingHost& host_;
    std::ostream& out_;
};

}  // namespace

void WriteDatasheet(PreviewSession& session, const std::string& module_name, std::ostream& out) {
    Datasheet(session, out).Write(module_name);
}

}  // namespace gauge_preview
