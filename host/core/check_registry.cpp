#include "host/core/check_registry.h"

namespace gauge_host {

// Collects one check's texts in the order the findings hold them, empty where none match.
std::vector<std::string> FindingsOf(const Findings& findings, Check check) {
    std::vector<std::string> texts;
    for (const Finding& finding : findings)
        if (finding.check == check) texts.push_back(finding.text);
    return texts;
}

}  // namespace gauge_host
