/*
 * Reads a module's whole file into memory once it is known to be a regular file within
 * kLargestModuleFile. Each failure closes the file before throwing, with the check that failed.
 */
#include "host/file/module_file_reading.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "host/file/module_file.h"

namespace gauge_host {

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw ModuleLoadError(Check::FileReadable, path + ": cannot be read: " + std::strerror(errno));
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        throw ModuleLoadError(Check::FileReadable, path + ": cannot be read: it is not a regular file");
    }
    if (static_cast<std::uint64_t>(status.st_size) > kLargestModuleFile) {
        std::fclose(file);
        throw LoadRefused(path, "the file is larger than 256 MiB, far more than any gauge module", Check::FileReadable);
    }
    // The size comes from fstat, so the vector is allocated once before the read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    // errno is saved before fclose, which may change it.
    const int error = errno;
    std::fclose(file);
    // A short read with no stream error means the file shrank after fstat gave its size.
    if (got != bytes.size())
        throw ModuleLoadError(Check::FileReadable, path + ": cannot be read: " + (failed ? std::strerror(error) : "it got shorter"));
    return bytes;
}

}  // namespace gauge_host
