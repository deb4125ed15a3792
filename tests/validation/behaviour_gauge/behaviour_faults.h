// What the behaviour gauge's faults and the tests that look for them both need to know.
#pragma once

// A kill of FAULT_KILL_KEEPS_LIST_RARELY leaves its mouse list registered once in this many: more
// than a short run of cycles drives, fewer than lifecycle.cycles drives.
inline constexpr unsigned kKillFaultPeriod = 100;
