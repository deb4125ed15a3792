// The records a host reads in place, byte for byte: the module's fields as the module built them,
// and the host-owned fields as the host last wrote them. After a call into the module, any byte
// that differs was written by the module: a record that changes under a host that trusts it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/core/check_registry.h"

namespace gauge_host {

enum class FieldValue : std::uint8_t { Word, Double, Bytes };

// The byte the host writes into every host-owned field it takes over, so that a record placed in
// read-only memory faults, and module code that reads such a field sees something other than 0.
inline constexpr std::uint8_t kHostOwnedFill = 0xA5;

// Who writes a field, and for the host's own fields what the host writes there and when.
enum class FieldOwner : std::uint8_t {
    Module,     // the module: the host only reads it
    HostFill,   // the host: kHostOwnedFill, as it takes the record over (install, mouse install, BindVar)
    HostValue,  // the host: a binding's variable value, as it binds an element's input, refreshes and calls back
    HostImage,  // the host: the background's image record, hung on the root by InstallElements
    HostTable,  // the host: the address of its service table
};

struct WatchedField {
    const char* name;
    std::uint32_t offset;
    std::uint32_t size;
    FieldOwner owner;
    FieldValue value = FieldValue::Word;

    bool host_owned() const { return owner != FieldOwner::Module; }
};

// The fields of each record the host reads, in offset order, covering the whole record, each with
// its owner: what the host watches for changes and what it writes as it takes a record over.
std::span<const WatchedField> LinkageHeadFields();  // module_id to reserved; the gauge list is a run of words
std::span<const WatchedField> ImportEntryFields(bool host_writes_services);
std::span<const WatchedField> GaugeHeaderFields();
std::span<const WatchedField> ElementFields(std::uint32_t element_type);
std::span<const WatchedField> ScalePointFields();
std::span<const WatchedField> MouseAreaFields();
std::span<const WatchedField> BindingFields();

// When a watched record is compared. A call may write any record of the module, but a host that
// compared every gauge's records after every call into a panel of many gauges would spend its time
// there, growing with the square of the gauges: the records of the gauge being called and the
// module's own are compared after every call, another gauge's after every few calls, as many as
// keep the work of a call in proportion to the called gauge's records.
enum class CompareAfter : std::uint8_t { EveryCall, FewCalls };

// The bytes a record of these fields spans.
std::uint32_t RecordSize(std::span<const WatchedField> fields);

class RecordWatch {
public:
    // Watches the record at `address`; `name` says which record it is. Its host-owned fields should
    // hold what they hold now; its module-owned fields `as_built`, the record's bytes as the loader
    // mapped them, where given (a record the module hands over at a call: as it stands now).
    void Watch(std::uintptr_t address, std::span<const WatchedField> fields, std::string name,
               std::span<const std::uint8_t> as_built = {}, CompareAfter when = CompareAfter::EveryCall);
    // Watches `size` bytes the module owns wholly (a name, a children list, a gauge list): they
    // should hold `as_built` where given, else what they hold now.
    void WatchBytes(std::uintptr_t address, std::size_t size, std::string name, std::span<const std::uint8_t> as_built = {},
                    CompareAfter when = CompareAfter::EveryCall);
    bool Watches(std::uintptr_t address) const;

    // The host wrote these bytes: from now on they are what its fields should hold.
    void HostWrote(const void* address, std::size_t size);

    // Every field of the records compared `when` that differs from what it should hold, as a
    // finding of records.unchanged naming the call (or the calls); each field is reported once, and
    // its new bytes are taken as they are.
    Findings Compare(const std::string& call, CompareAfter when = CompareAfter::EveryCall);
    bool WatchesOtherGauges() const { return !few_calls_.empty(); }
    // Whether the records compared after few calls are due, `calls` calls after they last were.
    bool FewCallsDue(std::size_t calls) const { return calls * every_call_.size() >= few_calls_.size(); }

private:
    struct Range {
        std::uintptr_t address;
        std::vector<std::uint8_t> expected;
        std::span<const WatchedField> fields;  // empty: one field of the module's, the whole range
        std::string name;
        CompareAfter when;
    };
    // Watched records lie close together in the module's data: a run of them, with the few bytes
    // between, is compared as one block, and record by record only where the block differs.
    struct Block {
        std::uintptr_t address;
        std::vector<std::uint8_t> expected;  // what the records should hold, and the bytes between as last read
        std::vector<std::size_t> ranges;
    };
    void Add(Range range);
    void CompareRange(Range& range, const std::string& call, Findings& findings);
    std::vector<Block>& BlocksOf(CompareAfter when);

    std::vector<Range> ranges_;
    std::vector<std::size_t> every_call_, few_calls_;     // the indexes of the ranges compared when each says
    std::vector<Block> every_call_blocks_, few_calls_blocks_;  // made again when a range is added
    std::map<std::uintptr_t, std::size_t> by_address_;  // each range's index, for the host's writes
    std::size_t longest_ = 0;
    std::set<std::pair<std::uintptr_t, std::uint32_t>> reported_;  // (range address, field offset)
};

}  // namespace gauge_host
