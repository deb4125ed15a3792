#include "tools/preview/bench/local_origin.h"

namespace gauge_preview {

namespace {

bool IsOneOf(const std::string& value, const std::string& first, const std::string& second) {
    return value == first || value == second;
}

}  // namespace

std::optional<std::string> ForeignRequest(const std::vector<std::string>& hosts, const std::vector<std::string>& origins, int port) {
    const std::string at = ":" + std::to_string(port);
    const std::string authority = "127.0.0.1" + at;
    if (hosts.size() != 1 || !IsOneOf(hosts[0], authority, "localhost" + at)) return "the Host header must be " + authority;
    const std::string origin = "http://" + authority;
    // Origin may be left out, but must use the http scheme where given.
    if (origins.size() > 1 || (origins.size() == 1 && !IsOneOf(origins[0], origin, "http://localhost" + at)))
        return "the Origin header must be " + origin + ", or left out";
    return std::nullopt;
}

}  // namespace gauge_preview
