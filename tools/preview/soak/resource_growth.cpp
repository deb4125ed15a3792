#include "tools/preview/soak/resource_growth.h"

namespace gauge_preview {

std::vector<ResourceGrowth> FitResourceGrowth(const std::vector<ResourceSample>&) { return {}; }

void JudgeResourceGrowth(const std::vector<ResourceGrowth>&, std::vector<SoakFinding>&) {}

}  // namespace gauge_preview
