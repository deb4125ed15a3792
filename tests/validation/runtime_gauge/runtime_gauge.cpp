// A sound gauge built the way most gauge authors build theirs: with the toolchain's ordinary C and
// C++ runtime. It imports the runtime and system libraries, runs the runtime's start-up code at
// load (a C++ static constructor among it), keeps a thread-local variable, has a thread-local
// storage callback and a DllMain of its own on Windows and a constructor on Linux. Its records
// are the tiny gauge's: static data, as the host reads them. A host loads such a module as the
// system loader does, and a validator must pass it.
#include <string>

#include "gauge_frame/gauge_routines.h"

#if defined(_WIN32)
#include <windows.h>
#endif

extern GaugeHeader RuntimeHeader;
extern ElementBase* RuntimeRoot;
extern StaticImageElement RuntimeBackground;
extern MouseArea RuntimeMouseAreas[];

namespace {

// Made by the runtime's start-up code, before the host reads Linkage.
const std::string kGreeting = std::string("switch ") + "pressed";
thread_local int clicks_on_this_thread = 0;
int notifications = 0;

}  // namespace

constinit ImportEntry ImportTable[2] = {{.module_id = 15, .services = nullptr}, {.module_id = 0, .services = nullptr}};
void GAUGE_CALL ModuleEmptyRoutine() {}

uint32_t GAUGE_CALL RuntimeHandler(PixelPos*, uint32_t) {
    ++clicks_on_this_thread;
    return kGreeting.size() == 14 ? 0 : 1;
}

#if defined(_WIN32)
void NTAPI OnThreadStorageEvent(PVOID, DWORD, PVOID) { ++notifications; }
extern "C" const PIMAGE_TLS_CALLBACK RuntimeThreadStorageCallback __attribute__((section(".CRT$XLF"), used)) =
    OnThreadStorageEvent;

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    ++notifications;
    return TRUE;
}
#else
__attribute__((constructor)) void OnLoad() { ++notifications; }
#endif

constinit StaticImageElement RuntimePicture = {
    .header = {.element_type = kStaticImage, .resource_id = 300, .position = {2, 2}, .offset = {0, 0},
               .owner = &RuntimeHeader, .children = nullptr, .picture_flags = kStaticPicture},
};
ElementBase* RuntimeBackgroundChildren[] = {&RuntimePicture.header, nullptr};
constinit StaticImageElement RuntimeBackground = {
    .header = {.element_type = kStaticImage, .resource_id = 200, .position = {0, 0}, .offset = {0, 0},
               .owner = &RuntimeHeader, .children = RuntimeBackgroundChildren, .picture_flags = kStaticPicture},
};
ElementBase* RuntimeRoot = &RuntimeBackground.header;

constinit MouseArea RuntimeMouseAreas[] = {
    {.kind = kParent, .box = {0, 0, 0, 0}, .rect_code = kRectCodeNone},
    {.kind = kParent, .box = {2, 2, 4, 4}, .rect_code = kRectCodeNone},
    {.kind = kChild, .box = {0, 0, 4, 4}, .rect_code = kRectCodeChild, .mouse_mask = kMouseMaskClick, .handler = RuntimeHandler},
    {.kind = kEndOfParent, .rect_code = kRectCodeNone},
    {.kind = kEndOfParent, .rect_code = kRectCodeNone},
    {.kind = kEndOfList, .rect_code = kRectCodeNone},
};

using RuntimeRoutines = GaugeRoutines<RuntimeHeader, RuntimeRoot, RuntimeBackground, RuntimeMouseAreas>;
constinit GaugeHeader RuntimeHeader = RuntimeRoutines::Header("Runtime Gauge");
constinit ModuleLinkage Linkage = ModuleLinkageFor(RuntimeHeader);
