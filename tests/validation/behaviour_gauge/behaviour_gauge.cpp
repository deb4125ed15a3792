// A small sound gauge that a host drives through its whole life: a needle whose callback reads its
// input and a variable the module binds itself, an icon whose callback shows a flag a click
// toggles, and a click area whose handler sends an event. Each build with one of the FAULT_ macros
// below breaks one thing a real host suffers from, in records that stay sound: the fault shows only
// when the gauge's code runs.
//   FAULT_NAN_NEEDLE           the needle's value is not a number for some inputs
//   FAULT_PAST_CALIBRATION     the needle's value runs past its calibration (a warning only)
//   FAULT_SINGLE_PRECISION     the needle's callback leaves the x87 unit in single precision
//   FAULT_MXCSR                the needle's callback leaves SSE rounding toward zero
//   FAULT_CALLEE_SAVED         the handler returns with ebx changed
//   FAULT_HANDLER_CONVENTION   the handler is of the other calling convention than the host's
//                              (its install and every other routine are right)
//   FAULT_DIRECTION_FLAG       the draw routine returns with the direction flag set
//   FAULT_X87_STACK            the update routine leaves a value on the x87 stack
//   FAULT_WRITES_HEADER        the needle's callback writes into its own gauge header
//   FAULT_MODIFIES_INPUT       the needle's callback writes into the binding it is given
//   FAULT_NOT_REPEATABLE       the needle's callback counts its calls into its value
//   FAULT_ICON_FRACTION        the icon's callback returns half a picture
//   FAULT_KILL_KEEPS_LIST      the kill routine leaves its mouse list registered
//   FAULT_KILL_KEEPS_LIST_RARELY  the kill routine leaves its mouse list registered once in every
//                              kKillFaultPeriod kills (behaviour_faults.h): a host sees it only
//                              after many cycles
//   FAULT_WRONG_ROOT           the draw routine hands the host another element than the root
//   FAULT_BINDS_ELEMENT_INPUT  the install routine binds the needle's input itself
//   FAULT_REFRESHES_UNBOUND    the needle's callback refreshes a binding it never bound
//   FAULT_EVENT_FROM_DRAW      the draw routine sends an event
//   FAULT_EVENT_FROM_CALLBACK  the needle's callback sends an event (a warning only)
//   FAULT_SERVICE_FROM_INIT    Linkage's init routine calls a service
//   FAULT_KEEPS_TABLE          the module keeps the service table's address from its install
//   FAULT_KEEPS_TABLE_ONCE     the handler sends its event twice: once through the service table
//                              kept from its install, then through the one ImportTable holds
//   FAULT_SLOW_CALLBACK        the needle's callback takes milliseconds (a warning only)
//   FAULT_QUERY_BEFORE_INIT    the query routine reads through a pointer the initialize routine
//                              sets: a host that queries first sees the module crash
//   FAULT_STATE_OUTLIVES_LOAD  the icon's picture is kept in a word of the host's service table,
//                              which outlives the module's image: each image flips it as it first
//                              installs and shows what it found, so loaded again the icon starts
//                              in its other picture (the needle, the first callback, is sound)
//   FAULT_NAN_PASSED           the needle's callback hands on its input unchanged when that is not
//                              a number (a warning only)
//   FAULT_WRITES_HEADER_SAME   the needle's callback writes one fixed value, other than the built
//                              one, into its gauge header every call
//   FAULT_LOAD_SINGLE_PRECISION the module's start-up code (its entry routine on Windows, a
//                              constructor on Linux) leaves the x87 unit in single precision
//   FAULT_UNLOAD_ROUND_TO_ZERO the module's clean-up code (its entry routine on Windows, a
//                              destructor on Linux) leaves the x87 unit rounding toward zero
//   FAULT_NEEDS_ALIGNED_STACK  the needle's callback keeps a pair of doubles in a 16-byte-aligned
//                              local, reached with an aligned SSE move, taking the stack as 16-byte
//                              aligned at the call (built so on every target): sound where the
//                              system promises that (Linux), a crash where it promises 4 bytes
//   FAULT_THREAD_OUTLIVES_KILL the first install starts a thread that sleeps in a loop and is
//                              never stopped, so it runs on after the kill and the deinit routine
//   FAULT_SERVICE_AT_UNLOAD    the module keeps the service table's address from its install, and
//                              its clean-up code (run as the system unloads it) sends an event
//                              through it, after the host has let the module go
// Faults a long flight shows, for the soak (not among validate's modules):
//   FAULT_DRAW_KEEPS_MEMORY    the draw routine allocates 16 KiB, writes into each of its pages
//                              and never frees it
//   FAULT_DRAW_KEEPS_HANDLES   the draw routine opens a handle (an event on Windows, /dev/null on
//                              Linux) once in kHandleLeakPeriod draws and never closes it
//   FAULT_DRAW_KEEPS_THREADS   the draw routine starts a thread that waits forever once in
//                              kThreadLeakPeriod draws
//   FAULT_SLOW_DRAW_EVERY_64   the draw routine takes milliseconds in every 64th frame, however
//                              often it or the update routine is called in that frame (a frame is
//                              a draw after an update)
//   FAULT_SLOW_DRAW_ONCE       the same in one frame only, the 100th
#include "gauge_frame/module_entry.h"
#include "tests/validation/behaviour_gauge/behaviour_faults.h"
#include "tests/validation/other_convention.h"
#if defined(FAULT_THREAD_OUTLIVES_KILL) && !defined(_WIN32)
#include <pthread.h>
#include <unistd.h>
#endif
#if (defined(FAULT_DRAW_KEEPS_MEMORY) || defined(FAULT_DRAW_KEEPS_HANDLES) || defined(FAULT_DRAW_KEEPS_THREADS)) && \
    !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>
#endif

extern GaugeHeader BehaviourHeader;
extern ElementBase* BehaviourRoot;
extern StaticImageElement BehaviourBackground;
extern NeedleElement BehaviourNeedle;
extern IconElement BehaviourIcon;
extern MouseArea BehaviourMouseAreas[];

constexpr uint32_t kClickEvent = 0x11000;

#if defined(FAULT_LOAD_SINGLE_PRECISION) || defined(FAULT_UNLOAD_ROUND_TO_ZERO)
#if defined(FAULT_LOAD_SINGLE_PRECISION)
constexpr uint16_t kLeftControlWord = 0x007F;       // single precision, every exception masked
constexpr unsigned long kLeftAtNotification = 1;   // the process attaches: at load
#else
constexpr uint16_t kLeftControlWord = 0x0F7F;       // extended precision rounding toward zero
constexpr unsigned long kLeftAtNotification = 0;   // the process detaches: at unload
#endif
void LeaveControlWord() { asm volatile("fldcw %0" : : "m"(kLeftControlWord)); }
#if defined(_WIN32)
// The entry point of this build (tests/validation/CMakeLists.txt): the system calls it at load
// and at unload.
extern "C" int __stdcall ProcessStateEntry(void*, unsigned long notification, void*) {
    if (notification == kLeftAtNotification) LeaveControlWord();
    return 1;
}
#elif defined(FAULT_LOAD_SINGLE_PRECISION)
[[gnu::constructor]] void LeaveControlWordAtLoad() { LeaveControlWord(); }
#else
[[gnu::destructor]] void LeaveControlWordAtUnload() { LeaveControlWord(); }
#endif
#endif

// The module's own state: the flag its click toggles, and the variable it binds itself.
bool behaviour_flag = false;
constinit VarBinding BehaviourGain = {.var_id = 6};

#if defined(FAULT_KEEPS_TABLE) || defined(FAULT_KEEPS_TABLE_ONCE) || defined(FAULT_SERVICE_AT_UNLOAD)
PanelServices* kept_services = nullptr;
#endif
#if defined(FAULT_KEEPS_TABLE)
PanelServices& host() { return *kept_services; }
#else
PanelServices& host() { return services(); }
#endif

namespace {

[[maybe_unused]] void BusyForMilliseconds() {
    uint32_t low, high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high));
    const uint64_t until = ((uint64_t{high} << 32) | low) + 8000000;
    for (;;) {
        asm volatile("rdtsc" : "=a"(low), "=d"(high));
        if (((uint64_t{high} << 32) | low) >= until) return;
    }
}

#if defined(FAULT_SERVICE_AT_UNLOAD)
void SendEventAtUnload() {
    if (kept_services != nullptr) kept_services->SendEvent(kClickEvent, 0);
}
#endif

#if defined(FAULT_THREAD_OUTLIVES_KILL)
#if defined(_WIN32)
// The system's thread and sleep calls, declared here: the module is built without its headers.
extern "C" __declspec(dllimport) void* __stdcall CreateThread(void*, unsigned long, unsigned long(__stdcall*)(void*), void*,
                                                              unsigned long, unsigned long*);
extern "C" __declspec(dllimport) void __stdcall Sleep(unsigned long);
unsigned long __stdcall SleepForever(void*) {
    for (;;) Sleep(10);
}
void StartSleeper() { CreateThread(nullptr, 0, SleepForever, nullptr, 0, nullptr); }
#else
void* SleepForever(void*) {
    for (;;) usleep(10000);
}
void StartSleeper() {
    pthread_t thread;
    pthread_create(&thread, nullptr, SleepForever, nullptr);
}
#endif
bool sleeper_started = false;
#endif

// What the draw routine keeps, by the fault built. The system's calls on Windows are declared
// here: the module is built without its headers.
#if defined(FAULT_DRAW_KEEPS_MEMORY)
constexpr unsigned kKeptBytesPerDraw = 16 * 1024;
#if defined(_WIN32)
extern "C" __declspec(dllimport) void* __stdcall GetProcessHeap();
extern "C" __declspec(dllimport) void* __stdcall HeapAlloc(void*, unsigned long, unsigned long);
void* Allocate(unsigned bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
#else
void* Allocate(unsigned bytes) { return malloc(bytes); }
#endif
// Written page by page, so the system gives the memory, and with no copy routine of a runtime.
void KeepSomething() {
    volatile char* kept = static_cast<char*>(Allocate(kKeptBytesPerDraw));
    if (kept != nullptr)
        for (unsigned at = 0; at < kKeptBytesPerDraw; at += 4096) kept[at] = 1;
}
#elif defined(FAULT_DRAW_KEEPS_HANDLES)
#if defined(_WIN32)
extern "C" __declspec(dllimport) void* __stdcall CreateEventW(void*, int, int, const wchar_t*);
void OpenHandle() { CreateEventW(nullptr, 1, 0, nullptr); }
#else
void OpenHandle() { open("/dev/null", O_RDONLY); }
#endif
unsigned draws = 0;
void KeepSomething() {
    if (++draws % kHandleLeakPeriod == 0) OpenHandle();
}
#elif defined(FAULT_DRAW_KEEPS_THREADS)
#if defined(_WIN32)
extern "C" __declspec(dllimport) void* __stdcall CreateThread(void*, unsigned long, unsigned long(__stdcall*)(void*), void*,
                                                              unsigned long, unsigned long*);
extern "C" __declspec(dllimport) int __stdcall CloseHandle(void*);
extern "C" __declspec(dllimport) void __stdcall Sleep(unsigned long);
unsigned long __stdcall WaitForever(void*) {
    constexpr unsigned long kInfinite = 0xFFFFFFFF;
    for (;;) Sleep(kInfinite);
}
// The thread's handle is closed: only the thread stays.
void StartWaiter() { CloseHandle(CreateThread(nullptr, 0, WaitForever, nullptr, 0, nullptr)); }
#else
void* WaitForever(void*) {
    for (;;) pause();
}
void StartWaiter() {
    pthread_t thread;
    pthread_create(&thread, nullptr, WaitForever, nullptr);
    pthread_detach(thread);
}
#endif
unsigned draws = 0;
void KeepSomething() {
    if (++draws % kThreadLeakPeriod == 0) StartWaiter();
}
#endif

}  // namespace

double GAUGE_CALL BehaviourNeedleCallback(VarBinding* input) {
#if defined(FAULT_REFRESHES_UNBOUND)
    static VarBinding never_bound = {.var_id = 7};
    host().RefreshVar(&never_bound);
#endif
    host().RefreshVar(&BehaviourGain);
    double value = input->value;
#if defined(FAULT_SINGLE_PRECISION)
    const uint16_t single = 0x07F;
    asm volatile("fldcw %0" : : "m"(single));
#endif
#if defined(FAULT_MXCSR)
    uint32_t control;
    asm volatile("stmxcsr %0" : "=m"(control));
    control |= 0x6000;  // round toward zero
    asm volatile("ldmxcsr %0" : : "m"(control));
#endif
#if defined(FAULT_WRITES_HEADER)
    ++BehaviourHeader.reserved1;
#endif
#if defined(FAULT_WRITES_HEADER_SAME)
    BehaviourHeader.header_constant = 180;
#endif
#if defined(FAULT_MODIFIES_INPUT)
    input->value = 0;
#endif

#if defined(FAULT_EVENT_FROM_CALLBACK)
    host().SendEvent(kClickEvent, 1);
#endif
#if defined(FAULT_SLOW_CALLBACK)
    BusyForMilliseconds();
#endif
#if defined(FAULT_NEEDS_ALIGNED_STACK)
    // A pair kept in a 16-byte-aligned local, stored with an aligned SSE move as a compiler does
    // where it takes the stack as 16-byte aligned; written out, since a Windows compiler chooses
    // unaligned moves for the stack whatever it takes.
    typedef double Pair __attribute__((vector_size(16)));
    alignas(16) double pair[2];
    asm volatile("movaps %1, %0" : "=m"(pair) : "x"(Pair{value, value}));
    value = pair[1];
#endif
#if defined(FAULT_NAN_NEEDLE)
    return value * BehaviourGain.value;  // 0 times infinity is not a number
#elif defined(FAULT_PAST_CALIBRATION)
    return value == value ? value : 0.0;  // a number, but any number
#elif defined(FAULT_NAN_PASSED)
    return value == value ? (value > 0 ? (value < 100 ? value : 100.0) : 0.0) : value;  // NaN in, NaN out
#elif defined(FAULT_NOT_REPEATABLE)
    static int calls = 0;
    return (value > 0 ? (value < 100 ? value : 100.0) : 0.0) / 2 + (++calls % 2) * 50;  // on the dial, but never the same twice
#else
    // NaN and everything beyond the dial rest at its ends.
    return value > 0 ? (value < 100 ? value : 100.0) : 0.0;
#endif
}

#if defined(FAULT_STATE_OUTLIVES_LOAD)
// The picture this image found in the host's table at its first install: 0 or 1, or none yet.
int picture_found = -1;
// A trap's address in a slot no module calls: its lowest bit is the picture the last image left.
int LeftPicture() { return static_cast<int>(reinterpret_cast<uintptr_t>(services().slot_30) & 1); }
void FlipLeftPicture() { services().slot_30 = reinterpret_cast<UnusedServiceSlot>(reinterpret_cast<uintptr_t>(services().slot_30) ^ 1); }
#endif

double GAUGE_CALL BehaviourIconCallback(VarBinding*) {
#if defined(FAULT_ICON_FRACTION)
    return 0.5;
#elif defined(FAULT_STATE_OUTLIVES_LOAD)
    return picture_found;
#else
    return behaviour_flag ? 1.0 : 0.0;
#endif
}

#if defined(FAULT_CALLEE_SAVED)
// Written out in assembly, so that no compiler keeps ebx for it: it returns ebx changed, and
// removes its two arguments in the host's convention.
extern "C" uint32_t GAUGE_CALL BehaviourHandler(PixelPos*, uint32_t) asm("behaviour_handler");
asm(".text\n"
    "behaviour_handler:\n"
    "    movl $0x0BADF00D, %ebx\n"
    "    xorl %eax, %eax\n"
#if defined(_WIN32)
    "    ret $8\n");
#else
    "    ret\n");
#endif
#else
#if defined(FAULT_HANDLER_CONVENTION)
WRONG_ROUTINE(BehaviourHandler, uint32_t, (PixelPos* point, uint32_t)) {
#else
uint32_t GAUGE_CALL BehaviourHandler(PixelPos* point, uint32_t) {
#endif
    behaviour_flag = !behaviour_flag;
#if defined(FAULT_KEEPS_TABLE_ONCE)
    kept_services->SendEvent(kClickEvent, point->y);
#endif
    host().SendEvent(kClickEvent, point->y);
    return 0;
}
#endif

#if defined(FAULT_QUERY_BEFORE_INIT)
ElementBase** initialized_root = nullptr;
void GAUGE_CALL BehaviourQuery() { host().QueryElements(*initialized_root); }
#else
void GAUGE_CALL BehaviourQuery() { host().QueryElements(*BehaviourHeader.root_ref); }
#endif

void GAUGE_CALL BehaviourInstall(uint32_t host_value) {
#if defined(FAULT_THREAD_OUTLIVES_KILL)
    if (!sleeper_started) {
        sleeper_started = true;
        StartSleeper();
    }
#endif
#if defined(FAULT_KEEPS_TABLE) || defined(FAULT_KEEPS_TABLE_ONCE) || defined(FAULT_SERVICE_AT_UNLOAD)
    kept_services = ImportTable[0].services;
#endif
#if defined(FAULT_STATE_OUTLIVES_LOAD)
    if (picture_found < 0) {
        picture_found = LeftPicture();
        FlipLeftPicture();
    }
#endif
    host().InstallElements(BehaviourRoot, host_value);
    host().BindVar(&BehaviourGain);
#if defined(FAULT_BINDS_ELEMENT_INPUT)
    host().BindVar(&BehaviourNeedle.input_var);
#endif
    host().InstallMouseAreas(&BehaviourMouseAreas[0], &BehaviourHeader, BehaviourBackground.image + 4);
    host().RegisterMouseAreas(&BehaviourMouseAreas[0], &BehaviourHeader);
}

void GAUGE_CALL BehaviourInitialize() {
#if defined(FAULT_QUERY_BEFORE_INIT)
    initialized_root = BehaviourHeader.root_ref;
#endif
    host().InitializeElements(BehaviourRoot);
}

#if defined(FAULT_SLOW_DRAW_EVERY_64) || defined(FAULT_SLOW_DRAW_ONCE)
bool updated = false;
uint32_t frames_drawn = 0;
#endif

void GAUGE_CALL BehaviourUpdate() {
    host().UpdateElements(BehaviourRoot);
#if defined(FAULT_SLOW_DRAW_EVERY_64) || defined(FAULT_SLOW_DRAW_ONCE)
    updated = true;
#endif
#if defined(FAULT_X87_STACK)
    asm volatile("fld1");
#endif
}

void GAUGE_CALL BehaviourGenerate(uint32_t host_value) { host().GenerateElements(BehaviourRoot, host_value); }

void GAUGE_CALL BehaviourDraw() {
#if defined(FAULT_WRONG_ROOT)
    host().DrawElements(&BehaviourNeedle.header);
#else
    host().DrawElements(BehaviourRoot);
#endif
#if defined(FAULT_DRAW_KEEPS_MEMORY) || defined(FAULT_DRAW_KEEPS_HANDLES) || defined(FAULT_DRAW_KEEPS_THREADS)
    KeepSomething();
#endif
#if defined(FAULT_EVENT_FROM_DRAW)
    host().SendEvent(kClickEvent, 0);
#endif
#if defined(FAULT_DIRECTION_FLAG)
    asm volatile("std");
#endif
#if defined(FAULT_SLOW_DRAW_EVERY_64) || defined(FAULT_SLOW_DRAW_ONCE)
    if (updated) ++frames_drawn;
    updated = false;
#endif
#if defined(FAULT_SLOW_DRAW_EVERY_64)
    if (frames_drawn % 64 == 0) BusyForMilliseconds();
#endif
#if defined(FAULT_SLOW_DRAW_ONCE)
    if (frames_drawn == 100) BusyForMilliseconds();
#endif
}

#if defined(FAULT_KILL_KEEPS_LIST_RARELY)
uint32_t kills = 0;
#endif

void GAUGE_CALL BehaviourKill() {
#if defined(FAULT_KILL_KEEPS_LIST_RARELY)
    const bool unregisters = ++kills % kKillFaultPeriod != 0;
#elif defined(FAULT_KILL_KEEPS_LIST)
    const bool unregisters = false;
#else
    const bool unregisters = true;
#endif
    if (unregisters) host().UnregisterMouseAreas(&BehaviourMouseAreas[0], &BehaviourHeader);
    host().ReleaseElements(BehaviourRoot);
}

void GAUGE_CALL BehaviourInit() {
#if defined(FAULT_SERVICE_FROM_INIT)
    services().SendEvent(kClickEvent, 0);
#endif
}

constinit ScalePoint BehaviourScale[2] = {{.point = {0, 4}, .value = 0.0}, {.point = {8, 4}, .value = 100.0}};

// Its two pictures are the module's bitmaps from 200 upward: 200 and 300.
constinit IconElement BehaviourIcon = {
    .header = {.element_type = kIcon, .resource_id = 200, .position = {4, 4}, .offset = {0, 0}, .owner = &BehaviourHeader,
               .children = nullptr, .picture_flags = kMovingPicture},
    .input_var = {.var_id = 0},
    .callback = BehaviourIconCallback,
    .picture_count = 2,
};
ElementBase* BehaviourNeedleChildren[] = {&BehaviourIcon.header, nullptr};
constinit NeedleElement BehaviourNeedle = {
    .header = {.element_type = kNeedle, .resource_id = 300, .position = {4, 4}, .offset = {0, 1}, .owner = &BehaviourHeader,
               .children = BehaviourNeedleChildren, .picture_flags = kMovingPicture},
    .input_var = {.var_id = 5},
    .callback = BehaviourNeedleCallback,
    .needle_tip = {3, 1},
    .scale_points = BehaviourScale,
    .scale_point_count = 2,
    .needle_param = 0,
};
ElementBase* BehaviourBackgroundChildren[] = {&BehaviourNeedle.header, nullptr};
constinit StaticImageElement BehaviourBackground = {
    .header = {.element_type = kStaticImage, .resource_id = 200, .position = {0, 0}, .offset = {0, 0}, .owner = &BehaviourHeader,
               .children = BehaviourBackgroundChildren, .picture_flags = kStaticPicture},
};
ElementBase* BehaviourRoot = &BehaviourBackground.header;

constinit MouseArea BehaviourMouseAreas[] = {
    {.kind = kParent, .box = {0, 0, 0, 0}, .rect_code = kRectCodeNone},
    {.kind = kParent, .box = {0, 0, 8, 8}, .rect_code = kRectCodeNone},
    {.kind = kChild, .box = {0, 0, 8, 8}, .rect_code = kRectCodeChild, .mouse_mask = kMouseMaskClick, .handler = BehaviourHandler},
    {.kind = kEndOfParent, .rect_code = kRectCodeNone},
    {.kind = kEndOfParent, .rect_code = kRectCodeNone},
    {.kind = kEndOfList, .rect_code = kRectCodeNone},
};

constinit GaugeHeader BehaviourHeader = {
    .header_version = 610,
    .gauge_name = "Behaviour Gauge",
    .root_ref = &BehaviourRoot,
    .query = BehaviourQuery,
    .install = BehaviourInstall,
    .initialize = BehaviourInitialize,
    .update = BehaviourUpdate,
    .generate = BehaviourGenerate,
    .draw = BehaviourDraw,
    .kill = BehaviourKill,
    .reserved1 = 0,
    .header_constant = 181,
    .reserved2 = {},
};

constinit ModuleLinkage Linkage = {
    .module_id = 19,
    .init_routine = BehaviourInit,
    .deinit_routine = ModuleEmptyRoutine,
    .reserved = {0, 0, 0},
    .gauges = {&BehaviourHeader, nullptr},
};

#if defined(FAULT_SERVICE_AT_UNLOAD)
#if defined(_WIN32)
// The entry point, told of the unload as the process detaches the module.
extern "C" int __stdcall DllMain(void*, unsigned long notification, void*) {
    constexpr unsigned long kProcessDetach = 0;
    if (notification == kProcessDetach) SendEventAtUnload();
    return 1;
}
#else
// A destructor of the shared object, run as the system unloads it.
[[gnu::destructor]] void SendEventAtUnloadOnDestruction() { SendEventAtUnload(); }
#endif
#endif
