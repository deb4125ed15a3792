// The tiny gauge, with every routine, callback and handler in the other 32-bit x86 calling
// convention than the host's, and its service calls made in that convention too: the mistake of
// an author whose own header declares the routines' convention wrong. On Windows that is the C
// convention where the host uses __stdcall; elsewhere __stdcall where the host uses the C one.
// The records are sound; a host meets the mistake only when it calls in.
#include "gauge_frame/module_entry.h"
#include "tests/validation/other_convention.h"

extern GaugeHeader WrongHeader;
extern ElementBase* WrongRoot;
extern StaticImageElement WrongBackground;
extern MouseArea WrongMouseAreas[];

namespace {

// The service slots as the author's header declares them.
struct WrongServices {
    void (*unused[24])();
    uint32_t(WRONG_CALL* QueryElements)(ElementBase*);
    uint32_t(WRONG_CALL* InstallElements)(ElementBase*, uint32_t);
    uint32_t(WRONG_CALL* InitializeElements)(ElementBase*);
    uint32_t(WRONG_CALL* UpdateElements)(ElementBase*);
    uint32_t(WRONG_CALL* GenerateElements)(ElementBase*, uint32_t);
    uint32_t(WRONG_CALL* DrawElements)(ElementBase*);
    void (*slot_30)();
    uint32_t(WRONG_CALL* ReleaseElements)(ElementBase*);
    uint32_t(WRONG_CALL* InstallMouseAreas)(MouseArea*, GaugeHeader*, uint8_t*);
    uint32_t(WRONG_CALL* RegisterMouseAreas)(MouseArea*, GaugeHeader*);
    uint32_t(WRONG_CALL* UnregisterMouseAreas)(MouseArea*, GaugeHeader*);
};
static_assert(sizeof(WrongServices) == 35 * 4);

WrongServices& wrong_services() { return *reinterpret_cast<WrongServices*>(ImportTable[0].services); }

}  // namespace

WRONG_ROUTINE(WrongQuery, void, ()) { wrong_services().QueryElements(*WrongHeader.root_ref); }
WRONG_ROUTINE(WrongInstall, void, (uint32_t host_value)) {
    wrong_services().InstallElements(WrongRoot, host_value);
    wrong_services().InstallMouseAreas(&WrongMouseAreas[0], &WrongHeader, WrongBackground.image + 4);
    wrong_services().RegisterMouseAreas(&WrongMouseAreas[0], &WrongHeader);
}
WRONG_ROUTINE(WrongInitialize, void, ()) { wrong_services().InitializeElements(WrongRoot); }
WRONG_ROUTINE(WrongUpdate, void, ()) { wrong_services().UpdateElements(WrongRoot); }
WRONG_ROUTINE(WrongGenerate, void, (uint32_t host_value)) {
    wrong_services().GenerateElements(WrongRoot, host_value);
}
WRONG_ROUTINE(WrongDraw, void, ()) { wrong_services().DrawElements(WrongRoot); }
WRONG_ROUTINE(WrongKill, void, ()) {
    wrong_services().UnregisterMouseAreas(&WrongMouseAreas[0], &WrongHeader);
    wrong_services().ReleaseElements(WrongRoot);
}
WRONG_ROUTINE(WrongHandler, uint32_t, (PixelPos*, uint32_t)) { return 0; }

constinit StaticImageElement WrongPicture = {
    .header = {.element_type = kStaticImage, .resource_id = 300, .position = {2, 2}, .offset = {0, 0},
               .owner = &WrongHeader, .children = nullptr, .picture_flags = kStaticPicture},
};
ElementBase* WrongBackgroundChildren[] = {&WrongPicture.header, nullptr};
constinit StaticImageElement WrongBackground = {
    .header = {.element_type = kStaticImage, .resource_id = 200, .position = {0, 0}, .offset = {0, 0},
               .owner = &WrongHeader, .children = WrongBackgroundChildren, .picture_flags = kStaticPicture},
};
ElementBase* WrongRoot = &WrongBackground.header;

constinit MouseArea WrongMouseAreas[] = {
    {.kind = kParent, .box = {0, 0, 0, 0}, .rect_code = kRectCodeNone},
    {.kind = kParent, .box = {2, 2, 4, 4}, .rect_code = kRectCodeNone},
    {.kind = kChild, .box = {0, 0, 4, 4}, .rect_code = kRectCodeChild, .mouse_mask = kMouseMaskClick,
     .handler = WrongHandler},
    {.kind = kEndOfParent, .rect_code = kRectCodeNone},
    {.kind = kEndOfParent, .rect_code = kRectCodeNone},
    {.kind = kEndOfList, .rect_code = kRectCodeNone},
};

constinit GaugeHeader WrongHeader = {
    .header_version = 610,
    .gauge_name = "Wrong Convention Gauge",
    .root_ref = &WrongRoot,
    .query = WrongQuery,
    .install = WrongInstall,
    .initialize = WrongInitialize,
    .update = WrongUpdate,
    .generate = WrongGenerate,
    .draw = WrongDraw,
    .kill = WrongKill,
    .reserved1 = 0,
    .header_constant = 181,
    .reserved2 = {},
};
constinit ModuleLinkage Linkage = ModuleLinkageFor(WrongHeader);
