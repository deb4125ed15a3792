// What the behaviour gauge's faults and the tests that look for them both need to know.
#pragma once

// A kill of FAULT_KILL_KEEPS_LIST_RARELY leaves its mouse list registered once in this many: more
// than a short run of cycles drives, fewer than lifecycle.cycles drives.
inline constexpr unsigned kKillFaultPeriod = 100;

// The draw routine of FAULT_DRAW_KEEPS_HANDLES opens a handle once in this many draws, that of
// FAULT_DRAW_KEEPS_THREADS starts a thread once in this many: at 20 frames a second, a handle every
// 50 simulated seconds and a thread every 8 simulated minutes. A thread's stack takes 8 MiB of a
// Linux process's memory, so threads come seldom enough that memory would run out only after a
// day's flight.
inline constexpr unsigned kHandleLeakPeriod = 1000;
inline constexpr unsigned kThreadLeakPeriod = 10000;
