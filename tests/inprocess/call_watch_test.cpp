// What a call into the module must leave as it found it, judged at each rule's edge: one register,
// one field of the x87 control word, one bit of MXCSR or one value on the x87 stack changed alone,
// from a call that otherwise kept every rule. The bit positions are the processor's own: the x87
// control word holds the exception masks in bits 0-5, precision control in 8-9, rounding control in
// 10-11 and the infinity bit in 12; MXCSR holds the exception flags in bits 0-5, denormals-are-zero
// in 6, the exception masks in 7-12, rounding control in 13-14 and flush-to-zero in 15.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/call/call_watch.h"
#include "host/checks/check_table.h"

namespace {

using gauge_host::CallKind;
using gauge_host::CallOutcome;

// The control word after FNINIT: every exception masked, 64-bit precision, rounding to nearest.
constexpr std::uint16_t kX87ControlAtReset = 0x037F;
// MXCSR after reset: every exception masked, rounding to nearest, no flag raised.
constexpr std::uint32_t kMxcsrAtReset = 0x1F80;

// A call that kept every rule: the registers as the host entered the module with them, the
// control words as they were, and on the x87 stack only what a call of `kind` returns there.
CallOutcome Kept(CallKind kind) {
    CallOutcome outcome;
    outcome.ebx = gauge_host::kEnteredEbx;
    outcome.esi = gauge_host::kEnteredEsi;
    outcome.edi = gauge_host::kEnteredEdi;
    outcome.ebp = gauge_host::kEnteredEbp;
    outcome.x87_control_before = outcome.x87_control_after = kX87ControlAtReset;
    outcome.mxcsr_before = outcome.mxcsr_after = kMxcsrAtReset;
    outcome.x87_depth = kind == CallKind::Callback ? 1 : 0;
    return outcome;
}

// The ids of the checks the outcome breaks, in order.
std::vector<std::string> BrokenChecks(CallKind kind, const CallOutcome& outcome) {
    std::vector<std::string> ids;
    for (const gauge_host::Finding& finding : gauge_host::MachineStateFindings("GaugeCallback", kind, outcome))
        ids.push_back(gauge_host::CheckId(finding.check));
    return ids;
}

using Ids = std::vector<std::string>;

TEST(CallWatch, ACallThatKeepsEveryRuleBreaksNone) {
    for (CallKind kind : {CallKind::Routine, CallKind::Callback, CallKind::Handler})
        EXPECT_EQ(BrokenChecks(kind, Kept(kind)), Ids{}) << static_cast<int>(kind);
}

// Each callee-saved register changed alone is named in its finding.
struct RegisterCase {
    const char* name;
    std::uint32_t CallOutcome::*field;
};

class CalleeSavedRegister : public testing::TestWithParam<RegisterCase> {};

TEST_P(CalleeSavedRegister, ChangedAloneIsAFindingNamingIt) {
    CallOutcome outcome = Kept(CallKind::Handler);
    outcome.*GetParam().field ^= 0x00010000;
    const gauge_host::Findings findings = gauge_host::MachineStateFindings("GaugeMouse", CallKind::Handler, outcome);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(std::string(gauge_host::CheckId(findings[0].check)), "calls.callee-saved");
    EXPECT_NE(findings[0].text.find(GetParam().name), std::string::npos) << findings[0].text;
}

INSTANTIATE_TEST_SUITE_P(EachAlone, CalleeSavedRegister,
                         testing::Values(RegisterCase{"ebx", &CallOutcome::ebx}, RegisterCase{"esi", &CallOutcome::esi},
                                         RegisterCase{"edi", &CallOutcome::edi}, RegisterCase{"ebp", &CallOutcome::ebp}),
                         [](const auto& info) { return std::string(info.param.name); });

// The control word a call left: each field changed alone from the one it was called with.
struct ControlWordCase {
    const char* name;
    std::uint16_t returned;
};

class X87ControlWordField : public testing::TestWithParam<ControlWordCase> {};

TEST_P(X87ControlWordField, ChangedAloneIsAFinding) {
    CallOutcome outcome = Kept(CallKind::Routine);
    outcome.x87_control_after = GetParam().returned;
    EXPECT_EQ(BrokenChecks(CallKind::Routine, outcome), Ids{"calls.x87-control"});
}

INSTANTIATE_TEST_SUITE_P(
    EachAlone, X87ControlWordField,
    testing::Values(ControlWordCase{"Precision53Bits", 0x027F}, ControlWordCase{"Precision24Bits", 0x007F},
                    ControlWordCase{"PrecisionReserved", 0x017F}, ControlWordCase{"RoundingDown", 0x077F},
                    ControlWordCase{"RoundingUp", 0x0B7F}, ControlWordCase{"RoundingTowardZero", 0x0F7F},
                    ControlWordCase{"InvalidOperationUnmasked", 0x037E}, ControlWordCase{"DenormalUnmasked", 0x037D},
                    ControlWordCase{"ZeroDivideUnmasked", 0x037B}, ControlWordCase{"OverflowUnmasked", 0x0377},
                    ControlWordCase{"UnderflowUnmasked", 0x036F}, ControlWordCase{"PrecisionUnmasked", 0x035F},
                    ControlWordCase{"InfinityBit", 0x137F}),
    [](const auto& info) { return std::string(info.param.name); });

// MXCSR as a call left it: a control bit changed alone is a finding; an exception flag, which
// arithmetic raises as it goes, is not.
struct MxcsrCase {
    const char* name;
    std::uint32_t returned;
    bool finding;
};

class MxcsrBit : public testing::TestWithParam<MxcsrCase> {};

TEST_P(MxcsrBit, ControlBitsAreTheCallersAndFlagsAreNot) {
    CallOutcome outcome = Kept(CallKind::Callback);
    outcome.mxcsr_after = GetParam().returned;
    EXPECT_EQ(BrokenChecks(CallKind::Callback, outcome), GetParam().finding ? Ids{"calls.mxcsr"} : Ids{});
}

INSTANTIATE_TEST_SUITE_P(
    EachAlone, MxcsrBit,
    testing::Values(MxcsrCase{"RoundingDown", 0x3F80, true}, MxcsrCase{"RoundingUp", 0x5F80, true},
                    MxcsrCase{"RoundingTowardZero", 0x7F80, true}, MxcsrCase{"FlushToZero", 0x9F80, true},
                    MxcsrCase{"DenormalsAreZero", 0x1FC0, true}, MxcsrCase{"InvalidOperationUnmasked", 0x1F00, true},
                    MxcsrCase{"DenormalUnmasked", 0x1E80, true}, MxcsrCase{"ZeroDivideUnmasked", 0x1D80, true},
                    MxcsrCase{"OverflowUnmasked", 0x1B80, true}, MxcsrCase{"UnderflowUnmasked", 0x1780, true},
                    MxcsrCase{"PrecisionUnmasked", 0x0F80, true}, MxcsrCase{"InvalidOperationFlag", 0x1F81, false},
                    MxcsrCase{"DenormalFlag", 0x1F82, false}, MxcsrCase{"ZeroDivideFlag", 0x1F84, false},
                    MxcsrCase{"OverflowFlag", 0x1F88, false}, MxcsrCase{"UnderflowFlag", 0x1F90, false},
                    MxcsrCase{"PrecisionFlag", 0x1FA0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The x87 stack a call left, one value either side of what its result needs: a callback returns
// its double in ST0, a routine and a handler return nothing there.
struct StackCase {
    const char* name;
    CallKind kind;
    int depth;
    bool finding;
};

class X87StackDepth : public testing::TestWithParam<StackCase> {};

TEST_P(X87StackDepth, OnlyTheResultMayStayOnTheStack) {
    CallOutcome outcome = Kept(GetParam().kind);
    outcome.x87_depth = GetParam().depth;
    EXPECT_EQ(BrokenChecks(GetParam().kind, outcome), GetParam().finding ? Ids{"calls.x87-stack"} : Ids{});
}

INSTANTIATE_TEST_SUITE_P(
    AtTheEdges, X87StackDepth,
    testing::Values(StackCase{"CallbackEmpty", CallKind::Callback, 0, true}, StackCase{"CallbackResult", CallKind::Callback, 1, false},
                    StackCase{"CallbackOneMore", CallKind::Callback, 2, true}, StackCase{"RoutineEmpty", CallKind::Routine, 0, false},
                    StackCase{"RoutineOne", CallKind::Routine, 1, true}, StackCase{"HandlerEmpty", CallKind::Handler, 0, false},
                    StackCase{"HandlerOne", CallKind::Handler, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The reason carries what the author must find: the control words before and after (of MXCSR its
// control bits alone, a flag raised beside them left out), and how many values stayed on the x87
// stack against what belongs there.
TEST(CallWatch, AFindingTellsTheStateBeforeAndAfter) {
    CallOutcome outcome = Kept(CallKind::Callback);
    outcome.x87_control_after = 0x027F;
    outcome.mxcsr_after = 0x7FA0;  // rounding toward zero, and the precision flag raised
    outcome.x87_depth = 3;
    const gauge_host::Findings findings = gauge_host::MachineStateFindings("GaugeCallback", CallKind::Callback, outcome);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_NE(findings[0].text.find("the x87 control word from 0x037f to 0x027f"), std::string::npos) << findings[0].text;
    EXPECT_NE(findings[1].text.find("MXCSR from 0x1f80 to 0x7f80"), std::string::npos) << findings[1].text;
    EXPECT_NE(findings[2].text.find("left 3 values"), std::string::npos) << findings[2].text;
    EXPECT_NE(findings[2].text.find("its result alone belongs"), std::string::npos) << findings[2].text;
}

}  // namespace
