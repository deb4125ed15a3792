// Whether a request is meant for the bench on this machine. A page of another site may reach the
// bench through a name of its own that leads to 127.0.0.1: it would send that name as the Host.
// A page of another site that sends the bench a request from the browser it is open in names its
// own site as the Origin. Either is refused, so that no page but the bench's own can drive it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gauge_preview {

// The one-line reason a request with these Host and Origin headers (every value given, in order)
// is not for the bench at 127.0.0.1:`port`, or nothing where it is. The bench's names are
// 127.0.0.1 and localhost; a request may leave out Origin, never Host.
std::optional<std::string> ForeignRequest(const std::vector<std::string>& hosts, const std::vector<std::string>& origins, int port);

}  // namespace gauge_preview
