// SHA-256 of a file, as the JSON report names each module it checked: a CI system tells from it
// which build of a module a result belongs to. Written out here, as no library in Debian builds
// for both targets; the tests hold it to the digests Python's hashlib gives.
#pragma once

#include <optional>
#include <string>

namespace gauge_preview {

// The digest in lower-case hexadecimal, or nothing where the file cannot be read.
std::optional<std::string> FileSha256(const std::string& path);

}  // namespace gauge_preview
