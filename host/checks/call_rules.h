// What a call into the module may do, judged from what the host saw of it: the one rule set that
// validate's sweep, its lifecycle sequences and every random session judge their calls by. Each
// rule takes what the host saw and gives the finding of the check it breaks, or nothing; `at`
// names the call and its inputs as the finding tells them ("the needle callback of the needle
// element at 0x... (variable 352 = nan)").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gauge_frame/gauge_frame.h"
#include "host/core/check_registry.h"
#include "host/records/element_tree.h"
#include "host/session/recording_host.h"

namespace gauge_host {

// What one call of an element callback gave the host: its result, and the events it sent as
// (id, value) words.
struct CallbackOutcome {
    double result = 0;
    std::vector<std::uint32_t> events;
};

// Whether two results are the same: bit for bit, or both not a number.
bool SameResult(double a, double b);

// A host variable a callback reads, as it stood for the call.
struct VariableReading {
    std::uint32_t var_id;
    double value;
};

// A needle's value is a number, and lies between its calibration's first and last values, where
// the host's use of it is defined (a warning otherwise). A value that is not a number fails, unless
// one of the variables the callback reads was not a number either: a callback that hands on what
// it was given warns, naming the variable.
std::optional<Finding> JudgeNeedleValue(const std::string& at, double value, std::span<const ScalePoint> calibration,
                                        std::span<const VariableReading> inputs);
// An icon's value is a whole number from 0 to its picture count less one.
std::optional<Finding> JudgeIconIndex(const std::string& at, double value, std::uint32_t picture_count);
// A callback leaves the binding it is given as the host handed it over.
std::optional<Finding> JudgeInputUnchanged(const std::string& at, const VarBinding& before, const VarBinding& after);
// The same inputs give the same result and events on a second call.
std::optional<Finding> JudgeRepeat(const std::string& at, const CallbackOutcome& first, const CallbackOutcome& again);
// A callback called in `precision` gives what it gave in extended precision. Where the machine's
// x87 loads round to the precision (as qemu's do), a single-precision call may give the result
// rounded to single precision.
std::optional<Finding> JudgeCallbackPrecision(const std::string& at, const CallbackOutcome& extended, const CallbackOutcome& other,
                                              std::uint16_t precision, bool loads_round);
// A handler pointed at the same point in `precision` sends what it sent in extended precision.
std::optional<Finding> JudgeHandlerPrecision(const std::string& at, const std::vector<std::uint32_t>& extended,
                                             const std::vector<std::uint32_t>& other, std::uint16_t precision);
// Every service call goes through the table ImportTable holds as it is made: the first that went
// to another one.
std::optional<Finding> JudgeServiceTable(std::span<const ServiceCall> calls, int table);

// The events the module sent since the host's log held `first` calls, as (id, value) words.
std::vector<std::uint32_t> EventsSince(const RecordingHost& host, std::size_t first);

// Runs `call` with the module called in that x87 precision, the host's own work around it in its own.
template <class Call>
auto CalledWith(RecordingHost& host, std::uint16_t x87_control, Call&& call) {
    host.CallWithX87Control(x87_control);
    auto result = call();
    host.CallWithX87Control(std::nullopt);
    return result;
}

// Calls the callback of a needle or icon element as a host does, with the inputs the host holds
// now, and judges it by every rule of a callback: its result, its binding, a second call, and
// (where `precisions`) a call in double and in single precision, unless the second call already
// differed. Each finding goes to `found`.
void CallAndJudgeCallback(RecordingHost& host, const ElementRecord& element, const std::string& at, bool precisions,
                          const std::function<void(Finding)>& found);

// The routine name a callback's findings group under: "the needle callback of the needle element at ...".
std::string CallbackName(const ElementRecord& element);
// Whether the element has a callback the host calls: a needle's or an icon's.
bool HasCallback(const ElementRecord& element);
// Calls the callback of such an element as a host does; its result.
double CallCallbackOf(RecordingHost& host, const ElementRecord& element);

}  // namespace gauge_host
