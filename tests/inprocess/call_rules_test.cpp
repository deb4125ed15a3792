// The rules a call into the module is judged by, fed with what a host saw of the call: each at its
// edges, by the check it fails (or none), and, where the reason carries the fact, its words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/call/x87_control.h"
#include "host/checks/call_rules.h"

namespace {

using gauge_host::CallbackOutcome;
using gauge_host::Check;
using gauge_host::Finding;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The check a finding fails, or none.
std::optional<Check> CheckOf(const std::optional<Finding>& finding) {
    // Reducing a finding to its check lets the cases compare only which rule failed, not its
    // wording; no finding gives nullopt, which is what a passing case expects.
    if (!finding) return std::nullopt;
    return finding->check;
}

// fails holds the check the value must fail, or nullopt where it must pass.
struct ValueCase {
    double value;
    std::optional<Check> fails;
};

// Found by argument-dependent lookup in this namespace, it makes gtest name each case by its value
// rather than dump its bytes.
void PrintTo(const ValueCase& value_case, std::ostream* out) { *out << value_case.value; }

// An icon of four pictures takes 0, 1, 2 and 3.
class IconIndex : public testing::TestWithParam<ValueCase> {};

TEST_P(IconIndex, IsAWholePictureNumber) {
    // With 4 pictures the whole numbers 0 to 3 pass, and -0.0 passes like 0; 1.5, -1, NaN and
    // infinity all fail the same check.
    EXPECT_EQ(CheckOf(gauge_host::JudgeIconIndex("the icon callback", GetParam().value, 4)), GetParam().fails);
}

INSTANTIATE_TEST_SUITE_P(CallRules, IconIndex,
                         testing::Values(ValueCase{0, std::nullopt}, ValueCase{3, std::nullopt}, ValueCase{-0.0, std::nullopt},
                                         ValueCase{4, Check::CallbacksIconIndex}, ValueCase{1.5, Check::CallbacksIconIndex},
                                         ValueCase{-1, Check::CallbacksIconIndex}, ValueCase{kNaN, Check::CallbacksIconIndex},
                                         ValueCase{kInfinity, Check::CallbacksIconIndex}));

TEST(CallRules, AnIconIndexPastItsPicturesIsToldWithTheIndicesItHas) {
    const std::optional<Finding> finding = gauge_host::JudgeIconIndex("the icon callback", 4, 4);
    ASSERT_TRUE(finding);
    // The text gives the callback's label, the value and the valid range, 0 to the count minus
    // one, here 3.
    EXPECT_NE(finding->text.find("the icon callback returned 4, not a picture index from 0 to 3"), std::string::npos) << finding->text;
}

// A needle calibrated from -10 to 50: its ends are inside, the next double past either is not.
class NeedleValue : public testing::TestWithParam<ValueCase> {};

// Only the value of each point is set; -10 and 50 are the ends the cases test, and 20 lies between
// them.
std::vector<ScalePoint> Calibration() {
    std::vector<ScalePoint> points(3);
    points[0].value = -10;
    points[1].value = 20;
    points[2].value = 50;
    return points;
}

TEST_P(NeedleValue, IsANumberWithinItsCalibration) {
    // The inputs list is empty, so a NaN result counts as the callback's own and fails
    // CallbacksNeedleNumber.
    EXPECT_EQ(CheckOf(gauge_host::JudgeNeedleValue("the needle callback", GetParam().value, Calibration(), {})), GetParam().fails);
}

// nextafter gives the neighbouring double beyond each end, the smallest step out of range; NaN
// fails a check of its own rather than the calibration one.
INSTANTIATE_TEST_SUITE_P(CallRules, NeedleValue,
                         testing::Values(ValueCase{-10, std::nullopt}, ValueCase{50, std::nullopt}, ValueCase{0, std::nullopt},
                                         ValueCase{std::nextafter(50.0, kInfinity), Check::CallbacksNeedleInCalibration},
                                         ValueCase{std::nextafter(-10.0, -kInfinity), Check::CallbacksNeedleInCalibration},
                                         ValueCase{-kInfinity, Check::CallbacksNeedleInCalibration},
                                         ValueCase{kNaN, Check::CallbacksNeedleNumber}));

TEST(CallRules, ANeedlePastItsCalibrationIsToldWithItsValueAndEnds) {
    const std::optional<Finding> finding = gauge_host::JudgeNeedleValue("the needle callback", std::nextafter(50.0, kInfinity), Calibration(), {});
    ASSERT_TRUE(finding);
    // One step past 50 is 2^-47, about 7.1e-15, so the value is printed with 17 significant
    // digits, enough that it does not read as 50.
    EXPECT_NE(finding->text.find("the needle callback returned 50.000000000000007"), std::string::npos) << finding->text;
    EXPECT_NE(finding->text.find("-10 to 50"), std::string::npos) << finding->text;
}

TEST(CallRules, ANeedleWithoutCalibrationNeedsOnlyBeANumber) {
    // With no points any number passes, even 1e300; NaN still fails.
    EXPECT_FALSE(gauge_host::JudgeNeedleValue("the needle callback", 1e300, {}, {}));
    EXPECT_EQ(CheckOf(gauge_host::JudgeNeedleValue("the needle callback", kNaN, {}, {})), Check::CallbacksNeedleNumber);
}

// A value that is not a number is the callback's fault only where every variable it reads was a
// number; handed on from one that was not, it is a warning that names that variable.
struct NanCase {
    const char* what;
    // Each reading pairs a variable number with the value it had, as the named variable 171 below
    // shows.
    std::vector<gauge_host::VariableReading> inputs;
    Check check;
};

void PrintTo(const NanCase& nan_case, std::ostream* out) { *out << nan_case.what; }

class NeedleNan : public testing::TestWithParam<NanCase> {};

TEST_P(NeedleNan, FailsOnlyFromNumbers) {
    EXPECT_EQ(CheckOf(gauge_host::JudgeNeedleValue("the needle callback", kNaN, Calibration(), GetParam().inputs)), GetParam().check);
}

// Infinity counts as a number, so only a NaN input turns the fault into NanPassed; -kNaN shows the
// NaN's sign does not matter, and it may sit anywhere in the list.
INSTANTIATE_TEST_SUITE_P(CallRules, NeedleNan,
                         testing::Values(NanCase{"no inputs", {}, Check::CallbacksNeedleNumber},
                                         NanCase{"numbers", {{5, 0.0}, {6, kInfinity}}, Check::CallbacksNeedleNumber},
                                         NanCase{"its input NaN", {{5, kNaN}, {6, 1.0}}, Check::CallbacksNeedleNanPassed},
                                         NanCase{"a bound variable NaN", {{5, 1.0}, {6, -kNaN}}, Check::CallbacksNeedleNanPassed}));

TEST(CallRules, ANeedleNanHandedOnNamesTheVariableThatWasNotANumber) {
    const std::vector<gauge_host::VariableReading> inputs = {{352, 0.5}, {171, kNaN}};
    const std::optional<Finding> finding = gauge_host::JudgeNeedleValue("the needle callback", kNaN, Calibration(), inputs);
    ASSERT_TRUE(finding);
    EXPECT_NE(finding->text.find("variable 171"), std::string::npos) << finding->text;
    // Only the NaN variable is named; 352, which held a number, must not appear.
    EXPECT_EQ(finding->text.find("variable 352"), std::string::npos) << finding->text;
}

TEST(CallRules, ANumberFromAVariableThatWasNotOneIsJudgedAsAnyNumber) {
    const std::vector<gauge_host::VariableReading> inputs = {{5, kNaN}};
    // A NaN input excuses only a NaN result: 0.0 inside the calibration passes, and 1e9 fails the
    // calibration check, not NanPassed.
    EXPECT_FALSE(gauge_host::JudgeNeedleValue("the needle callback", 0.0, Calibration(), inputs));
    EXPECT_EQ(CheckOf(gauge_host::JudgeNeedleValue("the needle callback", 1e9, Calibration(), inputs)), Check::CallbacksNeedleInCalibration);
}

TEST(CallRules, TheBindingGivenIsLeftAsItWasEveryByteOfIt) {
    VarBinding before{};
    before.var_id = 352;
    before.value = 0.25;
    EXPECT_FALSE(gauge_host::JudgeInputUnchanged("the needle callback", before, before));
    // Flipping the low bit of each byte in turn, any padding included, means the rule must compare
    // all sizeof(VarBinding) bytes, not only the named fields.
    for (std::size_t byte = 0; byte < sizeof(VarBinding); ++byte) {
        VarBinding after = before;
        reinterpret_cast<unsigned char*>(&after)[byte] ^= 0x01;
        EXPECT_EQ(CheckOf(gauge_host::JudgeInputUnchanged("the needle callback", before, after)), Check::CallbacksInputUnchanged)
            << "byte " << byte;
    }
}

struct TwoCallsCase {
    const char* what;
    CallbackOutcome first, second;
    // same tells whether the two outcomes must be judged alike.
    bool same;
};

void PrintTo(const TwoCallsCase& two_calls, std::ostream* out) { *out << two_calls.what; }

// Results compare as equal values, with any two NaNs alike whatever their sign; events compare as
// whole lists, so one missing or one differing value is a change.
const TwoCallsCase kTwoCalls[] = {
    {"equal results", {0.5, {}}, {0.5, {}}, true},
    {"equal results and events", {2, {7, 1}}, {2, {7, 1}}, true},
    {"both not a number", {kNaN, {}}, {-kNaN, {}}, true},
    {"other results", {0.5, {}}, {std::nextafter(0.5, 1.0), {}}, false},
    {"an event only once", {2, {7, 1}}, {2, {}}, false},
    {"another event's value", {2, {7, 1}}, {2, {7, 2}}, false},
    {"a number, then none", {1, {}}, {kNaN, {}}, false},
};

class TwoCalls : public testing::TestWithParam<TwoCallsCase> {};

TEST_P(TwoCalls, RepeatedGiveTheSameResultAndEvents) {
    const TwoCallsCase& two = GetParam();
    EXPECT_EQ(CheckOf(gauge_host::JudgeRepeat("the needle callback", two.first, two.second)),
              two.same ? std::nullopt : std::optional(Check::CallbacksRepeatable));
}

TEST_P(TwoCalls, InAnotherPrecisionGiveTheSameResultAndEvents) {
    const TwoCallsCase& two = GetParam();
    // The rule must hold for both the double and the single precision word; the false argument
    // says the machine's loads do not round.
    for (std::uint16_t precision : {gauge_host::kX87Double, gauge_host::kX87Single})
        EXPECT_EQ(CheckOf(gauge_host::JudgeCallbackPrecision("the needle callback", two.first, two.second, precision, false)),
                  two.same ? std::nullopt : std::optional(Check::CallsPrecisionIndependent))
            << "control word " << precision;
}

TEST_P(TwoCalls, HandlersInAnotherPrecisionSendTheSameEvents) {
    const TwoCallsCase& two = GetParam();
    // Handlers are judged on events alone, so cases that differ only in result, such as other
    // results and a number, then none, pass here.
    const bool same_events = two.first.events == two.second.events;
    EXPECT_EQ(CheckOf(gauge_host::JudgeHandlerPrecision("the mouse handler", two.first.events, two.second.events, gauge_host::kX87Double)),
              same_events ? std::nullopt : std::optional(Check::CallsPrecisionIndependent));
}

INSTANTIATE_TEST_SUITE_P(CallRules, TwoCalls, testing::ValuesIn(kTwoCalls));

TEST(CallRules, APrecisionFindingNamesBothControlWords) {
    const std::optional<Finding> finding =
        gauge_host::JudgeCallbackPrecision("the needle callback", {0.5, {}}, {0.25, {}}, gauge_host::kX87Single, false);
    ASSERT_TRUE(finding);
    // 0x037f is the reset control word the first result came from, and 0x007f the single-precision
    // word given for the second.
    EXPECT_NE(finding->text.find("returned 0.5 with the x87 control word at 0x037f, but 0.25 at 0x007f"), std::string::npos) << finding->text;
}

// Where the machine's loads round to the precision (as qemu's do), a single-precision call gives
// the extended result rounded to a float; a double-precision call gives it as it was.
TEST(CallRules, LoadsThatRoundAllowTheSingleRoundedResultInSinglePrecisionOnly) {
    // 0.1 is not exact in a float, so the double of 0.1f differs from 0.1 and the rounded result
    // is a real change.
    const CallbackOutcome extended{0.1, {}};
    const CallbackOutcome rounded{static_cast<double>(0.1f), {}};
    EXPECT_FALSE(gauge_host::JudgeCallbackPrecision("the needle callback", extended, rounded, gauge_host::kX87Single, true));
    // Without rounding loads the same pair fails; in double precision a rounded result fails even
    // with rounding loads, while an unchanged one passes.
    EXPECT_TRUE(gauge_host::JudgeCallbackPrecision("the needle callback", extended, rounded, gauge_host::kX87Single, false));
    EXPECT_TRUE(gauge_host::JudgeCallbackPrecision("the needle callback", extended, rounded, gauge_host::kX87Double, true));
    EXPECT_FALSE(gauge_host::JudgeCallbackPrecision("the needle callback", extended, extended, gauge_host::kX87Double, true));
}

// The calls carry no arguments; the cases vary only table and slot.
gauge_host::ServiceCall CallOn(int table, int slot) { return {table, slot, {}}; }

TEST(CallRules, EveryServiceCallGoesThroughTheTableImportTableHolds) {
    // An empty list passes: no call went anywhere else.
    EXPECT_FALSE(gauge_host::JudgeServiceTable({}, 1));
    const std::vector<gauge_host::ServiceCall> all_new = {CallOn(1, 5), CallOn(1, 10), CallOn(1, 12)};
    EXPECT_FALSE(gauge_host::JudgeServiceTable(all_new, 1));
    // One call of several on the table the host replaced: the one that went there is named.
    const std::vector<gauge_host::ServiceCall> one_old = {CallOn(1, 5), CallOn(0, 10), CallOn(1, 12)};
    const std::optional<Finding> finding = gauge_host::JudgeServiceTable(one_old, 1);
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->check, Check::LifecycleTableSwap);
    EXPECT_NE(finding->text.find("(slot 10)"), std::string::npos) << finding->text;
    // A single stray call fails the rule wherever it sits, here last.
    EXPECT_TRUE(gauge_host::JudgeServiceTable(std::vector{CallOn(1, 5), CallOn(1, 10), CallOn(0, 12)}, 1));
}

}  // namespace
