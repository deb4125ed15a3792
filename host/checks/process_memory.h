// How much memory the process holds, for telling a module that keeps what it allocates from one
// that does not: the resident set on Linux, the private bytes on Windows.
#pragma once

#include <cstddef>

namespace gauge_host {

std::size_t ProcessMemoryBytes();

}  // namespace gauge_host
