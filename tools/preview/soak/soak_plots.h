// The soak's pictures, each an inline SVG plot: the process's memory and its system objects over
// the flight, a routine's call times as a histogram with the budget marked, and the hitches along
// the flight. A plot with nothing to show is not drawn (an empty text).
#pragma once

#include <string>

#include "tools/preview/soak/soak_report.h"

namespace gauge_preview {

// Private bytes and address space in MiB over flight time.
std::string MemoryPlot(const SoakReport& report);

// Threads, and handles, GDI objects and open files where the system gives them, over flight time.
std::string SystemObjectsPlot(const SoakReport& report);

// How many calls took how long: a bar a histogram bin, both axes in decades, the budget upright.
std::string CallTimesPlot(const gauge_host::CallTimes& routine, double budget_seconds);

// Each listed hitch at its moment of the flight and its call time; the module's told from the
// machine's, the budget level.
std::string HitchesPlot(const SoakReport& report);

}  // namespace gauge_preview
