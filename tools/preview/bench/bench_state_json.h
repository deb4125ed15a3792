// The bench's state as the API gives it (GET /api/state, and the answer to every change): the
// gauge, its variables, the latest events, its elements with what placed them in the last frame,
// its mouse columns, the links, the last point, the module calls made.
#pragma once

#include <string>

#include "tools/preview/bench/gauge_bench.h"

namespace gauge_preview {

// The state as one JSON object. Throws where a text in it is not UTF-8.
std::string StateJson(const BenchState& state);

}  // namespace gauge_preview
