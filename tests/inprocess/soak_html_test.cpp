// The soak's HTML page read as a browser and a reviewer would read it: well-formed markup (it is
// written XML-clean, so an XML reading of it must succeed), no script and nothing fetched from
// outside the page, a module's hostile names shown as text and never as markup, one SVG plot for
// each picture the report has something to show in, the plots' marks where the report's numbers
// put them, and a three-hour flight's page well under 2 MiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "inprocess/synthetic_soak_report.h"
#include "tools/preview/soak/soak_html.h"

namespace {

using gauge_preview::Hitch;
using gauge_preview::SoakFinding;
using gauge_preview::SoakHtml;
using gauge_preview::SoakReport;
using gauge_preview::SoakSeverity;

// One element of the page: its name, its attributes (entities decoded), all the text inside it
// (decoded, its descendants' too) and where it stands in the tree.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    int parent = -1;
};

struct Markup {
    std::vector<Element> elements;
    std::string fault;  // empty where the page reads as XML
};

void AppendUtf8(std::string& text, std::uint32_t code_point) {
    if (code_point < 0x80) {
        text += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        text += static_cast<char>(0xC0 | code_point >> 6);
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        text += static_cast<char>(0xE0 | code_point >> 12);
        text += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code_point >> 18);
        text += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The text with its entity and character references decoded; false where a reference is none
// that XML knows.
bool Decoded(const std::string& raw, std::string& text) {
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw[at] == '<') return false;
        if (raw[at] != '&') {
            text += raw[at];
            continue;
        }
        const std::size_t end = raw.find(';', at);
        if (end == std::string::npos) return false;
        const std::string reference = raw.substr(at + 1, end - at - 1);
        if (named.count(reference)) {
            text += named.at(reference);
        } else if (reference.size() > 1 && reference[0] == '#') {
            const bool hex = reference[1] == 'x';
            const std::string digits = reference.substr(hex ? 2 : 1);
            if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
                return false;
            AppendUtf8(text, static_cast<std::uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10)));
        } else {
            return false;
        }
        at = end;
    }
    return true;
}

// The page read as XML after its doctype: every element closed in order, every attribute quoted
// and given once, every reference known, one root and no text outside it.
Markup ReadMarkup(const std::string& page) {
    Markup markup;
    std::vector<int> open;
    int roots = 0;
    const auto fail = [&](const std::string& why, std::size_t at) {
        markup.fault = why + " at byte " + std::to_string(at);
        return markup;
    };
    const auto is_name = [](char character) {
        return std::isalnum(static_cast<unsigned char>(character)) || character == '-' || character == ':' || character == '_';
    };
    std::size_t at = 0;
    if (page.compare(0, 15, "<!DOCTYPE html>") == 0) at = 15;
    while (at < page.size()) {
        if (page[at] != '<') {
            const std::size_t end = std::min(page.find('<', at), page.size());
            std::string text;
            if (!Decoded(page.substr(at, end - at), text)) return fail("a bad reference in text", at);
            if (open.empty() && text.find_first_not_of(" \n\r\t") != std::string::npos) return fail("text outside the root", at);
            for (int element : open) markup.elements[element].text += text;
            at = end;
            continue;
        }
        if (page.compare(at, 4, "<!--") == 0) {
            const std::size_t end = page.find("-->", at);
            if (end == std::string::npos) return fail("an unclosed comment", at);
            at = end + 3;
            continue;
        }
        if (page.compare(at, 2, "</") == 0) {
            const std::size_t end = page.find('>', at);
            if (end == std::string::npos || open.empty()) return fail("a stray end tag", at);
            if (page.substr(at + 2, end - at - 2) != markup.elements[open.back()].name)
                return fail("</" + page.substr(at + 2, end - at - 2) + "> closing <" + markup.elements[open.back()].name + ">", at);
            open.pop_back();
            at = end + 1;
            continue;
        }
        Element element;
        element.parent = open.empty() ? -1 : open.back();
        std::size_t cursor = at + 1;
        while (cursor < page.size() && is_name(page[cursor])) element.name += page[cursor++];
        if (element.name.empty()) return fail("a tag without a name", at);
        bool self_closed = false;
        while (true) {
            while (cursor < page.size() && std::isspace(static_cast<unsigned char>(page[cursor]))) ++cursor;
            if (cursor >= page.size()) return fail("an unclosed tag", at);
            if (page.compare(cursor, 2, "/>") == 0) {
                self_closed = true;
                cursor += 2;
                break;
            }
            if (page[cursor] == '>') {
                ++cursor;
                break;
            }
            std::string name;
            while (cursor < page.size() && is_name(page[cursor])) name += page[cursor++];
            if (name.empty() || cursor + 1 >= page.size() || page[cursor] != '=' || page[cursor + 1] != '"')
                return fail("an attribute not written name=\"value\"", cursor);
            const std::size_t end = page.find('"', cursor + 2);
            if (end == std::string::npos) return fail("an unclosed attribute value", cursor);
            std::string value;
            if (!Decoded(page.substr(cursor + 2, end - cursor - 2), value)) return fail("a bad attribute value", cursor);
            if (!element.attributes.emplace(name, value).second) return fail("attribute " + name + " twice", cursor);
            cursor = end + 1;
        }
        if (open.empty() && roots++ > 0) return fail("a second root", at);
        markup.elements.push_back(element);
        if (!self_closed) open.push_back(static_cast<int>(markup.elements.size()) - 1);
        at = cursor;
    }
    if (!open.empty()) return fail("<" + markup.elements[open.back()].name + "> never closed", page.size());
    if (roots != 1) return fail("no root", 0);
    return markup;
}

std::vector<const Element*> All(const Markup& markup, const std::function<bool(const Element&)>& wanted) {
    std::vector<const Element*> found;
    for (const Element& element : markup.elements)
        if (wanted(element)) found.push_back(&element);
    return found;
}

std::vector<const Element*> Named(const Markup& markup, const std::string& name) {
    return All(markup, [&](const Element& element) { return element.name == name; });
}

std::vector<const Element*> Plots(const Markup& markup, const std::string& kind) {
    return All(markup, [&](const Element& element) {
        return element.name == "svg" && element.attributes.count("data-plot") && element.attributes.at("data-plot") == kind;
    });
}

// Whether `element` lies inside `ancestor`.
bool Inside(const Markup& markup, const Element& element, const Element* ancestor) {
    for (int parent = element.parent; parent >= 0; parent = markup.elements[parent].parent)
        if (&markup.elements[parent] == ancestor) return true;
    return false;
}

std::vector<const Element*> Within(const Markup& markup, const Element* ancestor, const std::string& name) {
    return All(markup, [&](const Element& element) { return element.name == name && Inside(markup, element, ancestor); });
}

double Number(const Element& element, const std::string& attribute) { return std::stod(element.attributes.at(attribute)); }

bool HasClass(const Element& element, const std::string& wanted) {
    const auto classes = element.attributes.find("class");
    if (classes == element.attributes.end()) return false;
    const std::string padded = " " + classes->second + " ";
    return padded.find(" " + wanted + " ") != std::string::npos;
}

// A report whose module names try to become markup: a gauge, a routine and a finding with <&"'>
// in them, a gauge name in Latin-1 and a module path that is no UTF-8.
SoakReport HostileNames() {
    SoakReport report = soak_samples::ThreeHourFlight(false);
    report.module = "panels/\xE9t\xE9<script>.so";
    report.gauge = "<b>\"Fuel\" & 'Co'</b> H\xF6he";
    report.routines[1].routine = "GaugeDraw</th><script>alert(1)</script>";
    report.hitches[0].routine = report.routines[1].routine;
    report.growth[0].resource = "<img src=\"http://example.invalid/x.png\"/>";
    report.findings = {{SoakSeverity::Failure, "the needle callback <img src=x onerror=alert(1)> hitched"}};
    report.status = 1;
    return report;
}

struct PageCase {
    const char* name;
    std::function<SoakReport()> report;
    const char* verdict;  // the verdict's class
    int memory_plots, object_plots, call_time_plots, hitch_plots;
};

void PrintTo(const PageCase& page, std::ostream* out) { *out << page.name; }

class SoakPageOfReport : public testing::TestWithParam<PageCase> {};

// The flight of a few dozen routines: the frame, the five frame routines and 30 callbacks.
constexpr int kRoutinesFlown = 36;

INSTANTIATE_TEST_SUITE_P(
    Reports, SoakPageOfReport,
    testing::Values(PageCase{"EmptyFlight",
                             [] {
                                 SoakReport report;
                                 report.module = "empty.so";
                                 report.gauge = "Nothing";
                                 return report;
                             },
                             "passed", 0, 0, 0, 0},
                    PageCase{"LinuxFlightWithHitchesAndResources", [] { return soak_samples::ThreeHourFlight(false); },
                             "warned", 1, 1, kRoutinesFlown, 1},
                    PageCase{"WindowsFlightWithHitchesAndResources", [] { return soak_samples::ThreeHourFlight(true); },
                             "warned", 1, 1, kRoutinesFlown, 1},
                    PageCase{"HostileNames", HostileNames, "failed", 1, 1, kRoutinesFlown, 1}),
    [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

TEST_P(SoakPageOfReport, ReadsAsMarkupWithAPlotForEachPicture) {
    const std::string page = SoakHtml(GetParam().report());
    const Markup markup = ReadMarkup(page);
    ASSERT_EQ(markup.fault, "");
    ASSERT_EQ(markup.elements.front().name, "html");

    // Nothing that runs, and nothing fetched from outside the page.
    EXPECT_TRUE(Named(markup, "script").empty());
    for (const Element& element : markup.elements)
        for (const char* reference : {"src", "href", "xlink:href", "action", "srcset"})
            EXPECT_EQ(element.attributes.count(reference), 0u) << "<" << element.name << " " << reference << ">";
    for (const Element* style : Named(markup, "style")) {
        EXPECT_EQ(style->text.find("url("), std::string::npos);
        EXPECT_EQ(style->text.find("@import"), std::string::npos);
    }
    const auto verdicts = All(markup, [](const Element& element) { return HasClass(element, "verdict"); });
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_TRUE(HasClass(*verdicts[0], GetParam().verdict));

    EXPECT_EQ(Plots(markup, "memory").size(), static_cast<std::size_t>(GetParam().memory_plots));
    EXPECT_EQ(Plots(markup, "system-objects").size(), static_cast<std::size_t>(GetParam().object_plots));
    EXPECT_EQ(Plots(markup, "call-times").size(), static_cast<std::size_t>(GetParam().call_time_plots));
    EXPECT_EQ(Plots(markup, "hitches").size(), static_cast<std::size_t>(GetParam().hitch_plots));
    EXPECT_EQ(Named(markup, "svg").size(), static_cast<std::size_t>(GetParam().memory_plots + GetParam().object_plots +
                                                                     GetParam().call_time_plots + GetParam().hitch_plots));
    // Every plot has its frame, ticks and tick labels on both axes, and a label on each.
    for (const Element* plot : Named(markup, "svg")) {
        EXPECT_GT(Number(*plot, "width"), 0);
        EXPECT_GT(Number(*plot, "height"), 0);
        EXPECT_GE(Within(markup, plot, "line").size(), 4u);
        const auto texts = Within(markup, plot, "text");
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const Element* text) { return HasClass(*text, "axis-label"); }), 2);
        EXPECT_GE(std::count_if(texts.begin(), texts.end(), [](const Element* text) { return HasClass(*text, "tick-label"); }), 4);
    }
}

TEST(SoakPage, ShowsHostileNamesAsText) {
    const Markup markup = ReadMarkup(SoakHtml(HostileNames()));
    ASSERT_EQ(markup.fault, "");
    EXPECT_TRUE(Named(markup, "script").empty());
    EXPECT_TRUE(Named(markup, "b").empty());
    EXPECT_TRUE(Named(markup, "img").empty());
    // The gauge's name as the tools print a module's text: a byte outside printable ASCII as \xNN.
    const std::string gauge = "<b>\"Fuel\" & 'Co'</b> H\\xf6he";
    EXPECT_EQ(Named(markup, "title").at(0)->text, "Soak of " + gauge);
    EXPECT_EQ(Named(markup, "h1").at(0)->text, "Soak of " + gauge);
    // The module's path is the user's, not the module's: shown as it is, a byte that is no UTF-8
    // as the replacement character.
    const auto cells = Named(markup, "td");
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [](const Element* cell) {
        return cell->text == "panels/\xEF\xBF\xBDt\xEF\xBF\xBD<script>.so";
    }));
    const auto headers = Named(markup, "th");
    EXPECT_TRUE(std::any_of(headers.begin(), headers.end(),
                            [](const Element* header) { return header->text == "GaugeDraw</th><script>alert(1)</script>"; }));
    EXPECT_TRUE(std::any_of(headers.begin(), headers.end(),
                            [](const Element* header) { return header->text == "<img src=\"http://example.invalid/x.png\"/>"; }));
    const auto titles = Named(markup, "title");
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](const Element* title) {
        return title->text == "GaugeDraw</th><script>alert(1)</script>: call times";
    }));
    const auto findings = All(markup, [](const Element& element) { return element.name == "li" && HasClass(element, "failure"); });
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0]->text, "failure: the needle callback <img src=x onerror=alert(1)> hitched");
}

// The marks where the report's numbers put them, measured against each plot's own frame.
TEST(SoakPage, PlotsTheReportsNumbers) {
    const SoakReport report = soak_samples::ThreeHourFlight(false);
    const Markup markup = ReadMarkup(SoakHtml(report));
    ASSERT_EQ(markup.fault, "");
    const auto frame_of = [&](const Element* plot) {
        const auto frames = All(markup, [&](const Element& element) {
            return element.name == "rect" && HasClass(element, "frame") && Inside(markup, element, plot);
        });
        EXPECT_EQ(frames.size(), 1u);
        return frames.at(0);
    };

    // Memory: a line a figure, a point a sample.
    const Element* memory = Plots(markup, "memory").at(0);
    for (const char* figure : {"private-bytes", "address-space"}) {
        const auto lines = All(markup, [&](const Element& element) {
            return element.name == "polyline" && HasClass(element, figure) && Inside(markup, element, memory);
        });
        ASSERT_EQ(lines.size(), 1u) << figure;
        const std::string& points = lines[0]->attributes.at("points");
        EXPECT_EQ(std::count(points.begin(), points.end(), ','), static_cast<long>(report.samples.size())) << figure;
    }

    // The frame's histogram: a bar for each bin that holds calls; the 1 ms budget upright where 1 ms
    // falls on an axis of decades from a quarter decade under 1 µs (the bin of faster calls) to 10 s.
    const Element* frame_plot = Plots(markup, "call-times").at(0);
    int bins_with_calls = 0;
    for (std::uint64_t count : report.routines[0].histogram) bins_with_calls += count > 0;
    const auto bars = All(markup, [&](const Element& element) {
        return element.name == "rect" && HasClass(element, "bar") && Inside(markup, element, frame_plot);
    });
    EXPECT_EQ(bars.size(), static_cast<std::size_t>(bins_with_calls));
    const auto budget = All(markup, [&](const Element& element) {
        return element.name == "line" && HasClass(element, "budget") && Inside(markup, element, frame_plot);
    });
    ASSERT_EQ(budget.size(), 1u);
    const Element* frame = frame_of(frame_plot);
    const double one_millisecond = Number(*frame, "x") + Number(*frame, "width") * (-3 - -6.25) / (1 - -6.25);
    EXPECT_NEAR(Number(*budget[0], "x1"), one_millisecond, 0.1);
    EXPECT_EQ(Number(*budget[0], "x1"), Number(*budget[0], "x2"));

    // The hitches: a point each, the module's apart from the machine's.
    const Element* hitches = Plots(markup, "hitches").at(0);
    for (const bool modules : {true, false}) {
        const auto groups = All(markup, [&](const Element& element) {
            return element.name == "g" && HasClass(element, modules ? "modules" : "machines") && Inside(markup, element, hitches);
        });
        ASSERT_EQ(groups.size(), 1u);
        const auto whose = std::count_if(report.hitches.begin(), report.hitches.end(),
                                         [&](const Hitch& hitch) { return hitch.modules == modules; });
        EXPECT_EQ(Within(markup, groups[0], "circle").size(), static_cast<std::size_t>(whose));
    }
}

TEST(SoakPage, AThreeHourFlightsPageIsWellUnderTwoMebibytes) {
    for (const bool windows : {false, true}) {
        const std::string page = SoakHtml(soak_samples::ThreeHourFlight(windows));
        RecordProperty(windows ? "windows_page_bytes" : "linux_page_bytes", std::to_string(page.size()));
        EXPECT_LT(page.size(), 1024u * 1024u) << (windows ? "Windows" : "Linux");
    }
}

}  // namespace
