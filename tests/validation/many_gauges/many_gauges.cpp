// A panel module as real panels ship them: GAUGE_COPIES copies of one small gauge (a 100 by 100
// background, a needle over it and one click area covering it), each with its own records and
// name ("Copy 01", "Copy 02", ...), all listed in one Linkage. The host's work on such a module
// must grow with the number of gauges, not faster. Built with FAULT_WRITES_OTHER_GAUGE, the last
// copy's needle callback writes into the first copy's header: a host must see a gauge's call
// change another gauge's records.
#include <utility>

#include "gauge_frame/gauge_routines.h"

#ifndef GAUGE_COPIES
#define GAUGE_COPIES 1
#endif

uint32_t GAUGE_CALL CopyHandler(PixelPos*, uint32_t) { return 0; }

template <int N>
struct SmallGauge {
    static constexpr char name[] = {'C', 'o', 'p', 'y', ' ', char('0' + (N + 1) / 10), char('0' + (N + 1) % 10), 0};
    static GaugeHeader header;
    static ElementBase* root;
    static ScalePoint scale[2];
    static NeedleElement needle;
    static ElementBase* background_children[2];
    static StaticImageElement background;
    static MouseArea mouse_areas[6];
    using Routines = GaugeRoutines<header, root, background, mouse_areas>;
};

template <int N>
double GAUGE_CALL CopyNeedleCallback(VarBinding* input) {
#if defined(FAULT_WRITES_OTHER_GAUGE)
    if constexpr (N == GAUGE_COPIES - 1) ++SmallGauge<0>::header.reserved1;
#endif
    const double value = input->value;
    return value > 0 ? (value < 100 ? value : 100.0) : 0.0;
}

template <int N>
constinit ScalePoint SmallGauge<N>::scale[2] = {{.point = {10, 50}, .value = 0.0}, {.point = {90, 50}, .value = 100.0}};
template <int N>
constinit NeedleElement SmallGauge<N>::needle = {
    .header = {.element_type = kNeedle, .resource_id = 300, .position = {50, 50}, .offset = {0, 1}, .owner = &header,
               .children = nullptr, .picture_flags = kMovingPicture},
    .input_var = {.var_id = 5},
    .callback = CopyNeedleCallback<N>,
    .needle_tip = {3, 1},
    .scale_points = scale,
    .scale_point_count = 2,
    .needle_param = 0,
};
template <int N>
constinit ElementBase* SmallGauge<N>::background_children[2] = {&needle.header, nullptr};
template <int N>
constinit StaticImageElement SmallGauge<N>::background = {
    .header = {.element_type = kStaticImage, .resource_id = 200, .position = {0, 0}, .offset = {0, 0}, .owner = &header,
               .children = background_children, .picture_flags = kStaticPicture},
};
template <int N>
constinit ElementBase* SmallGauge<N>::root = &background.header;
template <int N>
constinit MouseArea SmallGauge<N>::mouse_areas[6] = {
    {.kind = kParent, .box = {0, 0, 0, 0}, .rect_code = kRectCodeNone},
    {.kind = kParent, .box = {0, 0, 100, 100}, .rect_code = kRectCodeNone},
    {.kind = kChild, .box = {0, 0, 100, 100}, .rect_code = kRectCodeChild, .mouse_mask = kMouseMaskClick, .handler = CopyHandler},
    {.kind = kEndOfParent, .rect_code = kRectCodeNone},
    {.kind = kEndOfParent, .rect_code = kRectCodeNone},
    {.kind = kEndOfList, .rect_code = kRectCodeNone},
};
template <int N>
constinit GaugeHeader SmallGauge<N>::header = Routines::Header(name);

// Linkage with room for every copy and the list's null end. The frame declares Linkage with room
// for one gauge, so this record of the same layout takes the exported name under another.
GAUGE_PACKED_BEGIN
struct ManyGaugeLinkage {
    uint32_t module_id;
    ModuleRoutine init_routine;
    ModuleRoutine deinit_routine;
    uint32_t reserved[3];
    GaugeHeader* gauges[GAUGE_COPIES + 1];
};
GAUGE_PACKED_END
static_assert(offsetof(ManyGaugeLinkage, gauges) == offsetof(ModuleLinkage, gauges));

template <std::size_t... N>
constexpr ManyGaugeLinkage LinkageOf(std::index_sequence<N...>) {
    return {.module_id = 19,
            .init_routine = ModuleEmptyRoutine,
            .deinit_routine = ModuleEmptyRoutine,
            .reserved = {0, 0, 0},
            .gauges = {&SmallGauge<N>::header..., nullptr}};
}

#if defined(_WIN32)
#define LINKAGE_SYMBOL "_Linkage"  // the module-definition file exports it
#else
#define LINKAGE_SYMBOL "Linkage"
#endif
extern "C" {
GAUGE_EXPORT constinit ManyGaugeLinkage ManyLinkage asm(LINKAGE_SYMBOL) = LinkageOf(std::make_index_sequence<GAUGE_COPIES>());
}
