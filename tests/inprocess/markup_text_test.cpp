// A text as it is written into an XML or HTML report: markup characters escaped, controls XML
// cannot carry replaced, well-formed UTF-8 kept and every other byte the replacement character.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/core/text_format.h"

namespace {

// One case: a name that becomes the test's name, the input text, and the text expected after
// writing.
struct MarkupCase {
    const char* name;
    // A std::string, not a C string, so a case can hold a NUL byte. OtherControls builds its text
    // with an explicit length of 7 for this reason.
    std::string text;
    std::string written;
};

// GoogleTest finds this PrintTo by argument-dependent lookup when it prints a parameter. Printing
// only the name keeps raw, invalid bytes out of the test output.
void PrintTo(const MarkupCase& markup, std::ostream* out) { *out << markup.name; }

class MarkupText : public testing::TestWithParam<MarkupCase> {};

// The replacement character encoded as UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

// Newline and tab become numeric character references, while other controls, NUL included, become
// '?'. A malformed sequence is replaced byte by byte, for example the 4 bytes past the last code
// point give 4 replacements. The name lambda gives each case its test name.
INSTANTIATE_TEST_SUITE_P(
    Texts, MarkupText,
    testing::Values(MarkupCase{"PlainText", "GaugeDraw at 0x10003a20", "GaugeDraw at 0x10003a20"},
                    MarkupCase{"MarkupCharacters", "<a href=\"x\">&'", "&lt;a href=&quot;x&quot;&gt;&amp;&#39;"},
                    MarkupCase{"LineBreakAndTab", "a\nb\tc", "a&#10;b&#9;c"},
                    MarkupCase{"OtherControls", std::string("a\x01" "b\x1f" "c\0d", 7), "a?b?c?d"},
                    MarkupCase{"Utf8OfTwoThreeAndFourBytes", "H\xC3\xB6he \xE2\x82\xAC \xF0\x9F\x98\x80",
                               "H\xC3\xB6he \xE2\x82\xAC \xF0\x9F\x98\x80"},
                    MarkupCase{"Latin1Byte", "H\xF6he", "H" + kReplacement + "he"},
                    MarkupCase{"OverlongSlash", "\xC0\xAF", kReplacement + kReplacement},
                    MarkupCase{"Surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
                    MarkupCase{"CutShortAtTheEnd", "x\xE2\x82", "x" + kReplacement + kReplacement},
                    MarkupCase{"NoncharacterFFFE", "\xEF\xBF\xBE", kReplacement + kReplacement + kReplacement},
                    MarkupCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80",
                               kReplacement + kReplacement + kReplacement + kReplacement},
                    MarkupCase{"LoneContinuationByte", "a\x80z", "a" + kReplacement + "z"}),
    [](const testing::TestParamInfo<MarkupCase>& info) { return info.param.name; });

// The whole written text must match byte for byte.
TEST_P(MarkupText, WritesTheTextSafely) { EXPECT_EQ(gauge_host::MarkupText(GetParam().text), GetParam().written); }

}  // namespace
