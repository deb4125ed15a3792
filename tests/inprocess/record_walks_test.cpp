// The element-tree and mouse-list walkers and the gauge records' rules, on records laid out in the
// test's own memory: each limit at its edge (the last case that passes, the first that fails, by
// check id), the orders they check with equal and NaN values, the routines that must be there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "host/records/element_tree.h"
#include "host/records/module_records.h"
#include "host/records/mouse_list.h"
#include "synthetic_image.h"

namespace {

using gauge_host::Check;
using gauge_host::Findings;

bool Has(const Findings& findings, Check check) { return !gauge_host::FindingsOf(findings, check).empty(); }

// A gauge header and a root static image owned by it.
struct Gauge {
    explicit Gauge(SyntheticImage& image) : header(image.New<GaugeHeader>()), root(image.New<StaticImageElement>()) {
        root->header = {.element_type = kStaticImage, .resource_id = 200, .owner = header, .picture_flags = kStaticPicture};
    }
    GaugeHeader* header;
    StaticImageElement* root;
};

gauge_host::ElementWalk Walk(const SyntheticImage& image, const Gauge& gauge) {
    return gauge_host::WalkElementTree(image.image(), SyntheticImage::Address(gauge.root), SyntheticImage::Address(gauge.header));
}

// A chain below the root, each element the only child of the one before: the deepest stands at
// `deepest` levels below the root.
class ElementDepth : public testing::TestWithParam<int> {};

TEST_P(ElementDepth, TheTreeMayReachTheDeepestLevelAndNoFurther) {
    SyntheticImage image;
    Gauge gauge(image);
    ElementBase* parent = &gauge.root->header;
    for (int depth = 1; depth <= GetParam(); ++depth) {
        auto* element = image.New<StaticImageElement>();
        element->header = {.element_type = kStaticImage, .resource_id = 300, .owner = gauge.header, .picture_flags = kStaticPicture};
        parent->children = image.New<ElementBase*>(2);
        parent->children[0] = &element->header;
        parent = &element->header;
    }
    const gauge_host::ElementWalk walk = Walk(image, gauge);
    EXPECT_EQ(Has(walk.problems, Check::ElementsLimits), GetParam() > gauge_host::kDeepestElement) << testing::PrintToString(walk.problems);
}

INSTANTIATE_TEST_SUITE_P(AtTheLimit, ElementDepth, testing::Values(gauge_host::kDeepestElement, gauge_host::kDeepestElement + 1));

// The root and `children` static images in its list.
class ElementCount : public testing::TestWithParam<std::size_t> {};

TEST_P(ElementCount, TheTreeMayHoldTheMostElementsAndNoMore) {
    SyntheticImage image(256 * 1024);
    Gauge gauge(image);
    const std::size_t children = GetParam() - 1;
    gauge.root->header.children = image.New<ElementBase*>(children + 1);
    for (std::size_t i = 0; i < children; ++i) {
        auto* element = image.New<StaticImageElement>();
        element->header = {.element_type = kStaticImage, .resource_id = 300, .owner = gauge.header, .picture_flags = kStaticPicture};
        gauge.root->header.children[i] = &element->header;
    }
    const gauge_host::ElementWalk walk = Walk(image, gauge);
    EXPECT_EQ(Has(walk.problems, Check::ElementsLimits), GetParam() > gauge_host::kMostElements);
}

INSTANTIATE_TEST_SUITE_P(AtTheLimit, ElementCount, testing::Values(gauge_host::kMostElements, gauge_host::kMostElements + 1));

// A needle's calibration must rise strictly: an equal or a NaN value breaks the order.
struct Calibration {
    const char* name;
    std::vector<double> values;
    bool ascending;
};

class NeedleCalibration : public testing::TestWithParam<Calibration> {};

TEST_P(NeedleCalibration, PointsMustStandStrictlyAboveTheOneBefore) {
    SyntheticImage image;
    Gauge gauge(image);
    const std::vector<double>& values = GetParam().values;
    auto* needle = image.New<NeedleElement>();
    needle->header = {.element_type = kNeedle, .resource_id = 300, .owner = gauge.header, .picture_flags = kMovingPicture};
    needle->scale_points = image.New<ScalePoint>(values.size());
    needle->scale_point_count = static_cast<std::uint32_t>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) needle->scale_points[i] = {.point = {static_cast<std::int32_t>(i), 0}, .value = values[i]};
    gauge.root->header.children = image.New<ElementBase*>(2);
    gauge.root->header.children[0] = &needle->header;
    const gauge_host::ElementWalk walk = Walk(image, gauge);
    EXPECT_EQ(Has(walk.problems, Check::NeedlesCalibrationAscending), !GetParam().ascending) << testing::PrintToString(walk.problems);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Orders, NeedleCalibration,
                         testing::Values(Calibration{"Rising", {-50, 0, 50}, true}, Calibration{"Equal", {-50, 0, 0}, false},
                                         Calibration{"Falling", {50, 0}, false}, Calibration{"NaNLast", {0, kNaN}, false},
                                         Calibration{"NaNFirst", {kNaN, 1}, false}),
                         [](const testing::TestParamInfo<Calibration>& info) { return std::string(info.param.name); });

// A mouse list of `depth` parents, each inside the one before, then their ends.
class MouseNesting : public testing::TestWithParam<int> {};

TEST_P(MouseNesting, ParentsMayNestToTheDeepestLevelAndNoFurther) {
    SyntheticImage image;
    const int depth = GetParam();
    MouseArea* list = image.New<MouseArea>(2 * depth + 1);
    for (int i = 0; i < depth; ++i) {
        list[i] = {.kind = kParent, .box = {0, 0, 10, 10}, .rect_code = -1};
        list[depth + i] = {.kind = kEndOfParent, .rect_code = -1};
    }
    list[2 * depth] = {.kind = kEndOfList};
    const gauge_host::MouseListWalk walk = gauge_host::WalkMouseList(image.image(), SyntheticImage::Address(list));
    EXPECT_EQ(Has(walk.problems, Check::MouseStructure), depth > gauge_host::kDeepestMouseNesting) << testing::PrintToString(walk.problems);
}

INSTANTIATE_TEST_SUITE_P(AtTheLimit, MouseNesting, testing::Values(gauge_host::kDeepestMouseNesting, gauge_host::kDeepestMouseNesting + 1));

// Where a box lands in background pixels: every corner must fit 32-bit coordinates, the far one too.
struct Placement {
    const char* name;
    PixelRect outer, inner;
    bool fits;
};

class MousePlacement : public testing::TestWithParam<Placement> {};

TEST_P(MousePlacement, EveryCornerOfEveryBoxFitsThirtyTwoBits) {
    SyntheticImage image;
    MouseArea* list = image.New<MouseArea>(5);
    list[0] = {.kind = kParent, .box = GetParam().outer, .rect_code = -1};
    list[1] = {.kind = kChild, .box = GetParam().inner, .rect_code = 5, .mouse_mask = 1, .handler = image.Code<MouseHandler>()};
    list[2] = {.kind = kEndOfParent, .rect_code = -1};
    list[3] = {.kind = kEndOfList};
    const gauge_host::MouseListWalk walk = gauge_host::WalkMouseList(image.image(), SyntheticImage::Address(list));
    EXPECT_EQ(Has(walk.problems, Check::MousePlacement), !GetParam().fits) << testing::PrintToString(walk.problems);
}

constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Edges, MousePlacement,
    testing::Values(Placement{"FarCornerAtTheEdge", {kMost - 20, 0, 20, 10}, {0, 0, 20, 10}, true},
                    Placement{"FarCornerPastTheEdgeAcross", {kMost - 20, 0, 21, 10}, {0, 0, 21, 10}, false},
                    Placement{"FarCornerPastTheEdgeDown", {0, kMost - 10, 20, 11}, {0, 0, 20, 11}, false},
                    Placement{"ChildCornerPastTheEdge", {kMost - 5, 0, 5, 10}, {6, 0, 0, 10}, false},
                    Placement{"NearCornerAtTheLeastEdge", {kLeast, kLeast, 4, 4}, {0, 0, 4, 4}, true}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// A module with one sound gauge, whose routines are all code; the parameter names one routine to
// leave null (-1: none).
class GaugeRoutines : public testing::TestWithParam<int> {};

TEST_P(GaugeRoutines, EveryRoutineOfTheHeaderMustBeThere) {
    SyntheticImage image;
    Gauge gauge(image);
    auto* linkage = image.New<ModuleLinkage>();
    auto* imports = image.New<ImportEntry>(2);
    char* name = image.New<char>(8);
    std::memcpy(name, "Tiny", 5);
    auto** root_ref = image.New<ElementBase*>();
    *root_ref = &gauge.root->header;
    linkage->module_id = 19;
    linkage->gauges[0] = gauge.header;
    imports[0].module_id = 15;
    *gauge.header = {.header_version = 610, .gauge_name = name, .root_ref = root_ref, .query = image.Code<GaugeRoutine>(),
                     .install = image.Code<GaugeRoutineWithArgument>(), .initialize = image.Code<GaugeRoutine>(),
                     .update = image.Code<GaugeRoutine>(), .generate = image.Code<GaugeRoutineWithArgument>(),
                     .draw = image.Code<GaugeRoutine>(), .kill = image.Code<GaugeRoutine>(), .header_constant = 181};
    if (GetParam() >= 0) std::memset(reinterpret_cast<char*>(gauge.header) + offsetof(GaugeHeader, query) + 4 * GetParam(), 0, 4);
    const gauge_host::ModuleRecords records =
        gauge_host::ReadModuleRecords(image.image(), SyntheticImage::Address(linkage), SyntheticImage::Address(imports));
    EXPECT_EQ(Has(records.problems, Check::GaugesRoutines), GetParam() >= 0) << testing::PrintToString(records.problems);
}

// query, install, initialize, update, generate, draw, kill.
INSTANTIATE_TEST_SUITE_P(NullOrNone, GaugeRoutines, testing::Range(-1, 7));

}  // namespace
