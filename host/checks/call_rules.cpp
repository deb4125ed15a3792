/*
 * Judges single calls into a module against the call rules, each Judge function returning a
 * Finding only when its rule is broken and nothing otherwise. CallAndJudgeCallback ties them
 * together. It calls one element callback at extended precision, checks that the binding is
 * unchanged, and calls it again to test repeatability. Where asked, and only if the callback
 * repeats, it calls again at double and single precision. It then judges the first result as a
 * needle value or an icon index. Outcomes pair a result with the events sent during the call, cut
 * from the host's call log by EventsSince.
 */
#include "host/checks/call_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/call/x87_control.h"
#include "host/core/text_format.h"

namespace gauge_host {

namespace {

// How a finding names the x87 control word a call was made with.
std::string ControlWordText(std::uint16_t control_word) { return HexText(control_word, 4); }

}  // namespace

// Bitwise equality, so 0.0 and -0.0 differ, while any two NaNs match whatever their sign or
// payload.
bool SameResult(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

std::optional<Finding> JudgeNeedleValue(const std::string& at, double value, std::span<const ScalePoint> calibration,
                                        std::span<const VariableReading> inputs) {
    // A NaN result is blamed on the first NaN input reading when there is one, and otherwise on
    // the callback itself.
    if (std::isnan(value)) {
        for (const VariableReading& input : inputs)
            if (std::isnan(input.value))
                return Finding{Check::CallbacksNeedleNanPassed, at + " returned a value that is not a number, handed on from variable " +
                                                                    std::to_string(input.var_id)};
        return Finding{Check::CallbacksNeedleNumber, at + " returned a value that is not a number"};
    }
    // With no calibration points there is no range to hold the value to.
    if (calibration.empty()) return std::nullopt;
    // Only the first and last points bound the range, in either order. A scale running 100 down to
    // 0 gives low 0 and high 100, and infinities always fall outside.
    const double low = std::min(calibration.front().value, calibration.back().value);
    const double high = std::max(calibration.front().value, calibration.back().value);
    if (value >= low && value <= high) return std::nullopt;
    return Finding{Check::CallbacksNeedleInCalibration, at + " returned " + NumberText(value, 17) + ", outside its calibration's " +
                                                            NumberText(low, 17) + " to " + NumberText(high, 17)};
}

std::optional<Finding> JudgeIconIndex(const std::string& at, double value, std::uint32_t picture_count) {
    // With a picture_count of 0, last is -1 and every value fails. With 4 pictures, only whole
    // numbers from 0 to 3 pass. -0.0 passes, and NaN fails every comparison.
    const double last = static_cast<double>(picture_count) - 1;
    if (value >= 0 && value <= last && value == std::floor(value)) return std::nullopt;
    return Finding{Check::CallbacksIconIndex, at + " returned " + NumberText(value, 17) + ", not a picture index from 0 to " + NumberText(last, 17)};
}

std::optional<Finding> JudgeInputUnchanged(const std::string& at, const VarBinding& before, const VarBinding& after) {
    // Compared byte by byte, so rewriting the value as -0.0 or as a different NaN counts as a
    // change.
    if (std::memcmp(&before, &after, sizeof before) == 0) return std::nullopt;
    return Finding{Check::CallbacksInputUnchanged, at + " changed the binding it was given"};
}

std::optional<Finding> JudgeRepeat(const std::string& at, const CallbackOutcome& first, const CallbackOutcome& again) {
    // Both the result and the exact sequence of event arguments must match.
    if (SameResult(first.result, again.result) && first.events == again.events) return std::nullopt;
    return Finding{Check::CallbacksRepeatable,
                   at + " returned " + NumberText(first.result, 17) + ", then " + NumberText(again.result, 17) + " for the same inputs"};
}

std::optional<Finding> JudgeCallbackPrecision(const std::string& at, const CallbackOutcome& extended, const CallbackOutcome& other,
                                              std::uint16_t precision, bool loads_round) {
    // Where loads round, a single-precision call is expected to give the extended result rounded
    // to 24 bits. For example, 1 + 2^-40 is expected as exactly 1.0.
    const double expected = precision == kX87Single && loads_round ? RoundedToSinglePrecision(extended.result) : extended.result;
    if (SameResult(other.result, expected) && other.events == extended.events) return std::nullopt;
    return Finding{Check::CallsPrecisionIndependent, at + " returned " + NumberText(extended.result, 17) + " with the x87 control word at " +
                                                         ControlWordText(kX87Extended) + ", but " + NumberText(other.result, 17) + " at " +
                                                         ControlWordText(precision)};
}

std::optional<Finding> JudgeHandlerPrecision(const std::string& at, const std::vector<std::uint32_t>& extended,
                                             const std::vector<std::uint32_t>& other, std::uint16_t precision) {
    // Events must match in count and order, not just as a set.
    if (other == extended) return std::nullopt;
    return Finding{Check::CallsPrecisionIndependent, at + " sent other events with the x87 control word at " + ControlWordText(precision) +
                                                         " than at " + ControlWordText(kX87Extended)};
}

std::optional<Finding> JudgeServiceTable(std::span<const ServiceCall> calls, int table) {
    // The first call to another table is reported, and an empty span passes.
    for (const ServiceCall& call : calls)
        if (call.table != table)
            return Finding{Check::LifecycleTableSwap, "a service call went to the table the host replaced (slot " + std::to_string(call.slot) +
                                                          "): the module keeps a copy of the table's address"};
    return std::nullopt;
}

std::vector<std::uint32_t> EventsSince(const RecordingHost& host, std::size_t first) {
    std::vector<std::uint32_t> events;
    for (std::size_t i = first; i < host.calls().size(); ++i)
        if (host.calls()[i].slot == kSendEvent) events.insert(events.end(), host.calls()[i].args.begin(), host.calls()[i].args.end());
    return events;
}

// Only needles and icons carry callbacks here, and every other element type reports none.
bool HasCallback(const ElementRecord& element) {
    return (element.type() == kNeedle && element.record.needle.callback != nullptr) ||
           (element.type() == kIcon && element.record.icon.callback != nullptr);
}

double CallCallbackOf(RecordingHost& host, const ElementRecord& element) {
    return element.type() == kNeedle ? host.CallElementCallback(*reinterpret_cast<NeedleElement*>(element.address))
                                     : host.CallElementCallback(*reinterpret_cast<IconElement*>(element.address));
}

std::string CallbackName(const ElementRecord& element) {
    return std::string(element.type() == kNeedle ? "the needle callback of the " : "the icon callback of the ") + element.Name();
}

void CallAndJudgeCallback(RecordingHost& host, const ElementRecord& element, const std::string& at, bool precisions,
                          const std::function<void(Finding)>& found) {
    const bool needle = element.type() == kNeedle;
    auto* needle_record = reinterpret_cast<NeedleElement*>(element.address);
    auto* icon_record = reinterpret_cast<IconElement*>(element.address);
    VarBinding& input = needle ? needle_record->input_var : icon_record->input_var;
    const auto call = [&](std::uint16_t precision) {
        const std::size_t first = host.calls().size();
        const double result = CalledWith(host, precision, [&] { return CallCallbackOf(host, element); });
        return CallbackOutcome{result, EventsSince(host, first)};
    };
    const auto judged = [&](std::optional<Finding> finding) {
        if (finding) found(std::move(*finding));
    };
    // The binding as the host hands it over: the callback must leave it so.
    if (input.var_id != 0) input.value = host.Variable(input.var_id);
    // What the callback reads: its own input and each variable the module bound itself.
    std::vector<VariableReading> readings;
    // Readings are taken after the binding is refreshed, so a NaN handed in can be blamed on this
    // variable.
    if (input.var_id != 0) readings.push_back({input.var_id, input.value});
    for (std::uint32_t variable : host.bound_variables()) readings.push_back({variable, host.Variable(variable)});
    VarBinding before;
    // A copy taken before any call, so a change made by the first call is what gets judged.
    std::memcpy(&before, &input, sizeof before);
    const CallbackOutcome first = call(kX87Extended);
    judged(JudgeInputUnchanged(at, before, input));
    // A second identical call, with no variables set between the two, so any difference comes from
    // the callback's own state.
    const CallbackOutcome again = call(kX87Extended);
    std::optional<Finding> unrepeatable = JudgeRepeat(at, first, again);
    const bool repeatable = !unrepeatable;
    judged(std::move(unrepeatable));
    // What a callback gives differently every time says nothing of the precisions.
    if (precisions && repeatable) {
        // The processor answers the same every time: asked once.
        static const bool loads_round = X87LoadsRoundToPrecision();
        // Each lower precision is compared with the first extended-precision outcome. Whether
        // loads round is measured once per process and reused.
        for (std::uint16_t precision : {kX87Double, kX87Single}) judged(JudgeCallbackPrecision(at, first, call(precision), precision, loads_round));
    }
    // Value rules are judged on the first extended-precision result, regardless of what the later
    // calls gave.
    judged(needle ? JudgeNeedleValue(at, first.result, element.scale, readings) : JudgeIconIndex(at, first.result, element.record.icon.picture_count));
}

}  // namespace gauge_host
