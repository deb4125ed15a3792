// The two formats in which a module carries its compiled resources, each read as untrusted bytes
// on every platform (they are file formats, not system calls): a DLL's resource tree, and the
// resource compiler's .res output, which a shared object carries in a section of its own.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace gauge_host {

enum class ResourceFormat {
    None,          // the module carries no resources
    ResourceTree,  // a directory of types, each of ids, each of languages, whose entries point at the data
    CompiledFile,  // the resource compiler's .res output: a run of entries, each a header and its data
};

// A module's resources as its file holds them.
struct ResourceSection {
    ResourceFormat format = ResourceFormat::None;
    std::vector<std::uint8_t> bytes;
    // A resource tree only: where its root directory lies in `bytes`, and the image address
    // (relative to the module's base) of `bytes[0]`, from which the tree's data addresses count.
    std::uint32_t tree_root = 0;
    std::uint32_t tree_address = 0;
};

struct Resource {
    std::uint32_t type;
    std::uint32_t id;
    std::uint16_t language;
    std::vector<std::uint8_t> bytes;
};

// What a section holds: its numbered resources in the order met, and whether any is named by text.
struct ResourceList {
    std::vector<Resource> resources;
    bool has_named = false;
};

// The section of a shared object that holds its compiled resources.
inline constexpr const char* kResourceSectionName = ".gauge_resources";

// The most resources a module may carry.
inline constexpr std::size_t kMostResources = 4096;

// Where the bytes break the format, a sentence on what is wrong: "its resource tree loops: ...".
struct ResourceDamage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throw ResourceDamage where the bytes break their format or hold more than kMostResources.
ResourceList ReadResourceTree(const ResourceSection& section);
ResourceList ReadCompiledResources(const std::vector<std::uint8_t>& bytes);

}  // namespace gauge_host
