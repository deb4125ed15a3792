/*
 * Turns the records the host read from a gauge module into indented text lines: the header as raw
 * hexadecimal words and then named fields, one line per element with the fields of its kind, one
 * line per mouse record with its placed box, and one line per resource, plus each version block's
 * strings. The helpers in the anonymous namespace format the pieces these lines share: bindings,
 * callbacks, spans, scales and resource type names. Each printer writes only to the stream it is
 * given and keeps no state between calls, so they can be called in any order.
 */
#include "tools/preview/validation/module_report.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/file/bitmap.h"
#include "host/core/text_format.h"
#include "host/file/version_block.h"

namespace gauge_preview {

namespace {

// A slider scale as the host reads it, and as a whole number of pixels over 16384 where it is one
// (a lever's travel for a full-range setting).
std::string Scale(double scale) {
    // Example: 0.25 times 16384 is 4096, a whole number, so "(4096/16384)" is appended; 0.3 gives
    // 4915.2, which is not whole, so only the scale is printed. A zero scale never gets the
    // fraction.
    std::string text = gauge_host::NumberText(scale, 17);
    const double pixels = scale * 16384;
    if (scale != 0 && pixels == std::round(pixels)) text += " (" + gauge_host::NumberText(pixels, 17) + "/16384)";
    return text;
}

std::string Binding(const VarBinding& binding) { return "var " + std::to_string(binding.var_id); }
// Shows only whether a callback is set, not where it points.
std::string Callback(ElementCallback callback) { return callback != nullptr ? "callback" : "no callback"; }

std::string ElementLine(const gauge_host::ElementRecord& walked) {
    const ElementBase& element = walked.record.base;
    std::string line = std::string(gauge_host::ElementKindName(element.element_type)) + "  bitmap " +
                       std::to_string(element.resource_id) + "  position " + gauge_host::PointText(element.position) + "  offset " +
                       gauge_host::PointText(element.offset) + "  flags " + std::to_string(element.picture_flags);
    // Element kinds other than needle, slider and icon get the base fields alone.
    switch (element.element_type) {
        case kNeedle: {
            const NeedleElement& needle = walked.record.needle;
            line += "  input " + Binding(needle.input_var) + ", " + Callback(needle.callback) + "  tip " +
                    gauge_host::PointText(needle.needle_tip) + "  param " + std::to_string(needle.needle_param) + "  scale";
            // Each scale point of the walk is printed as its point, then "=", then its value, in
            // the walk's order.
            for (const ScalePoint& point : walked.scale) line += " " + gauge_host::PointText(point.point) + "=" + gauge_host::NumberText(point.value, 17);
            break;
        }
        case kSlider: {
            const SliderElement& slider = walked.record.slider;
            line += "  x: " + Binding(slider.input_var_x) + " scale " + Scale(slider.scale_x) + ", " +
                    Callback(slider.callback_x) + "  y: " + Binding(slider.input_var_y) + " scale " +
                    Scale(slider.scale_y) + ", " + Callback(slider.callback_y);
            break;
        }
        case kIcon: {
            const IconElement& icon = walked.record.icon;
            line += "  input " + Binding(icon.input_var) + ", " + Callback(icon.callback) + "  pictures " +
                    std::to_string(icon.picture_count);
            break;
        }
    }
    return line;
}

// An inclusive range: from 10 with length 5 gives "10..14". A length of zero or less would put the
// end before the start, which is why PrintMouseList prints such boxes as empty instead.
std::string Span(std::int32_t from, std::int32_t length) {
    return std::to_string(from) + ".." + std::to_string(from + length - 1);
}

std::string ResourceTypeName(std::uint32_t type) {
    if (type == gauge_host::kBitmapResource) return "bitmap";
    if (type == gauge_host::kVersionResource) return "version";
    // Any other type is shown by its number, e.g. "type 6".
    return "type " + std::to_string(type);
}

}  // namespace

void PrintGaugeHeader(std::ostream& out, const GaugeHeader& header, const std::string& name) {
    out << "gauge \"" << name << "\"\n";
    // Copied with memcpy rather than read through a cast pointer, so the header shows as the raw
    // 32-bit words in memory whatever the types of its fields.
    std::uint32_t words[sizeof(GaugeHeader) / 4];
    std::memcpy(words, &header, sizeof words);
    out << "header words";
    // A new indented row begins every 11 words, so 22 words print as two rows of 11.
    for (std::size_t i = 0; i < std::size(words); ++i) out << (i % 11 == 0 ? "\n  " : " ") << gauge_host::HexText(words[i], 8);
    // The routines line says "all present" only where all seven pointers are non-null; a single
    // missing one turns it to "NOT all present".
    out << "\n  version " << header.header_version << ", constant " << header.header_constant
        << ", seven routines " << (header.query && header.install && header.initialize && header.update &&
                                           header.generate && header.draw && header.kill
                                       ? "all present"
                                       : "NOT all present")
        << "\n";
}

void PrintElementTree(std::ostream& out, const gauge_host::ElementWalk& elements) {
    out << "elements, in drawing order\n";
    for (const gauge_host::ElementRecord& element : elements.elements)
        out << std::string(2 + 2 * element.depth, ' ') << ElementLine(element) << "\n";
}

void PrintMouseList(std::ostream& out, const gauge_host::MouseListWalk& list) {
    out << "mouse list, boxes in background pixels\n";
    for (std::size_t i = 0; i < list.records.size(); ++i) {
        const gauge_host::MouseRecord& record = list.records[i];
        const MouseArea& area = record.area;
        // Indexes under 10 get a leading space so one- and two-digit indexes line up; a negative
        // depth is indented as depth 0.
        out << "  " << (i < 10 ? " " : "") << i << std::string(1 + 2 * std::max(record.depth, 0), ' ')
            << gauge_host::MouseKindName(area.kind);
        // Record 0, where it is a parent, is the whole gauge and gets no box; later parent and
        // child boxes with no width or height are shown only by their corner, since Span would
        // print a reversed range for them.
        if (i == 0 && area.kind == kParent)
            out << "  the whole gauge, its origin the background's top-left corner";
        else if ((area.kind == kParent || area.kind == kChild) && (record.placed.width <= 0 || record.placed.height <= 0))
            out << "  an empty box at " << gauge_host::PointText({record.placed.x, record.placed.y});
        else if (area.kind == kParent || area.kind == kChild)
            out << "  x " << Span(record.placed.x, record.placed.width) << ", y "
                << Span(record.placed.y, record.placed.height) << "  (" << record.placed.width << " x "
                << record.placed.height << ")";
        // Only child records print a mouse mask and handler; a child without a handler is flagged
        // in capitals.
        if (area.kind == kChild)
            out << "  mask " << gauge_host::HexText(area.mouse_mask, 8) << "  " << (area.handler != nullptr ? "handler" : "NO handler");
        out << "\n";
    }
}

void PrintResources(std::ostream& out, const gauge_host::ModuleResources& resources) {
    out << "resources\n";
    for (const gauge_host::Resource& resource : resources.all()) {
        out << "  " << ResourceTypeName(resource.type) << " " << resource.id << "  language " << resource.language
            << "  " << resource.bytes.size() << " bytes";
        // The decoder's error text is never printed: a bitmap that does not decode just has no
        // size on its line.
        std::string error;
        if (resource.type == gauge_host::kBitmapResource)
            if (auto bitmap = gauge_host::DecodeBitmap(resource.bytes, error))
                out << "  " << bitmap->width << " x " << bitmap->height;
        out << "\n";
    }
    // Text-named resources are reported only by their presence, in one line after the numbered
    // ones.
    if (resources.has_named_resources()) out << "  and resources named by text, which a host cannot find by number\n";
}

void PrintVersionStrings(std::ostream& out, const gauge_host::ModuleResources& resources) {
    for (const gauge_host::Resource& resource : resources.all()) {
        if (resource.type != gauge_host::kVersionResource) continue;
        out << "version strings of version " << resource.id << "\n";
        const auto block = gauge_host::ParseVersionBlock(resource.bytes);
        // A block that does not parse is noted and skipped, and the other version resources are
        // still printed.
        if (!block) {
            out << "  (not a well-formed version block)\n";
            continue;
        }
        for (const auto& [key, value] : block->strings) out << "  " << key << " = \"" << value << "\"\n";
        for (const auto& [language, code_page] : block->translations)
            out << "  Translation " << gauge_host::HexText(language, 4) << " " << gauge_host::HexText(code_page, 4) << "\n";
    }
}

}  // namespace gauge_preview
