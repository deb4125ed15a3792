// The records a host reads in place, byte for byte: the module's fields as the module built them,
// and the host-owned fields as the host last wrote them. After a call into the module, any byte
// that differs was written by the module: a record that changes under a host that trusts it.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/core/check_registry.h"

namespace gauge_host {

enum class FieldValue : std::uint8_t { Word, Double, Bytes };

struct WatchedField {
    const char* name;
    std::uint32_t offset;
    std::uint32_t size;
    bool host_owned;
    FieldValue value = FieldValue::Word;
};

// The fields of each record the host reads, in offset order, covering the whole record.
std::span<const WatchedField> LinkageHeadFields();  // module_id to reserved; the gauge list is a run of words
std::span<const WatchedField> ImportEntryFields(bool host_writes_services);
std::span<const WatchedField> GaugeHeaderFields();
std::span<const WatchedField> ElementFields(std::uint32_t element_type);
std::span<const WatchedField> ScalePointFields();
std::span<const WatchedField> MouseAreaFields();
std::span<const WatchedField> BindingFields();

class RecordWatch {
public:
    // Watches the record at `address` as it stands now; `name` says which record it is.
    void Watch(std::uintptr_t address, std::span<const WatchedField> fields, std::string name);
    // Watches `size` bytes the module owns wholly (a name, a children list, a gauge list).
    void WatchBytes(std::uintptr_t address, std::size_t size, std::string name);
    bool Watches(std::uintptr_t address) const;

    // The host wrote these bytes: from now on they are what its fields should hold.
    void HostWrote(const void* address, std::size_t size);

    // Every field that differs from what it should hold, as a finding of records.unchanged naming
    // the call; each field is reported once, and its new bytes are taken as they are.
    Findings Compare(const std::string& call);

private:
    struct Range {
        std::uintptr_t address;
        std::vector<std::uint8_t> expected;
        std::span<const WatchedField> fields;  // empty: one field of the module's, the whole range
        std::string name;
    };
    std::vector<Range> ranges_;
    std::set<std::pair<std::uintptr_t, std::uint32_t>> reported_;  // (range address, field offset)
};

}  // namespace gauge_host
