#include <gtest/gtest.h>

#include "driver/command_line.h"

namespace {

struct SplitCase {
    const char* Name;
    const char* CommandLine;
    std::vector<std::string> Tokens;
};

const std::vector<SplitCase> SplitCases = {
    {"NoTokenAtAll", "", {}},
    {"OnlySeparators", " \t\x01 ", {}},
    {"ProgramOnly", "formsplit.exe", {"formsplit.exe"}},
    {"FurtherArgumentsKept", "p a.xml b.xml", {"p", "a.xml", "b.xml"}},
    {"ControlBytesSeparate",
     "p\ta\x1f"
     "b",
     {"p", "a", "b"}},
    {"DoubleQuotedSpaces", "p \"C:\\My Forms\\batch.xml\"", {"p", "C:\\My Forms\\batch.xml"}},
    {"QuotesInsideAToken", "p a\"b c\"d", {"p", "ab cd"}},
    {"ApostropheQuotesTheRest", "p C:\\it's here\\x.xml' y", {"p", "C:\\its here\\x.xml", "y"}},
    {"ApostropheInsideDoubleQuotes", "p \"it's.xml\"", {"p", "it's.xml"}},
    {"DoubleQuoteInsideApostrophes", "p 'say \"hi\".xml'", {"p", "say \"hi\".xml"}},
    {"EmptyDoubleQuoted", "p \"\"", {"p", ""}},
    {"EmptyApostrophes", "p ''", {"p", ""}},
    {"QuoteLeftOpen", "p \"open ended.xml", {"p", "open ended.xml"}},
    {"BackslashIsOrdinary", "p a\\\"b c", {"p", "a\\b c"}},
    {"QuotedProgramName",
     "\"C:\\Program Files\\formsplit.exe\" b.xml",
     {"C:\\Program Files\\formsplit.exe", "b.xml"}},
};

class SplitWithEitherQuoteTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitWithEitherQuoteTest, GivesTheTokens) {
    EXPECT_EQ(SplitWithEitherQuote(GetParam().CommandLine), GetParam().Tokens);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SplitWithEitherQuoteTest, testing::ValuesIn(SplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                             return info.param.Name;
                         });

std::u16string Widened(std::string_view bytes) {
    std::u16string units;
    for (const unsigned char byte : bytes) units.push_back(byte);
    return units;
}

// The command line as the system holds it, in UTF-16 units, is split by the
// same rules: each case above, a byte a unit, gives the same tokens.
TEST_P(SplitWithEitherQuoteTest, GivesTheSameTokensOnUtf16Units) {
    std::vector<std::u16string> expected;
    for (const std::string& token : GetParam().Tokens) expected.push_back(Widened(token));
    EXPECT_EQ(SplitWithEitherQuote(Widened(GetParam().CommandLine).c_str()), expected);
}

struct Utf16Case {
    const char* Name;
    const char16_t* CommandLine;
    std::vector<std::u16string> Tokens;
};

// Characters that an ANSI conversion with best-fit would turn into a quote
// or a separator are ordinary characters; so are units whose low byte is
// one, which a conversion that dropped the high byte would take for it.
const std::vector<Utf16Case> Utf16Cases = {
    {"FullwidthQuotationMarks", u"p \"b.xml＂ ＂a.xml\" c", {u"p", u"b.xml＂ ＂a.xml", u"c"}},
    {"FullwidthQuotationMarkUnquoted", u"p ＂a b.xml", {u"p", u"＂a", u"b.xml"}},
    {"FullwidthApostrophe", u"p it＇s x.xml", {u"p", u"it＇s", u"x.xml"}},
    {"IdeographicSpace", u"p a\u3000b.xml", {u"p", u"a\u3000b.xml"}},
    {"LowByteOfAQuoteOrSpace", u"p \u0122a\u0127\u0120b.xml", {u"p", u"\u0122a\u0127\u0120b.xml"}},
    {"LettersOutsideAnyCodePage",
     u"p \"C:\\Kovács Gergő\\b.xml\"",
     {u"p", u"C:\\Kovács Gergő\\b.xml"}},
};

class Utf16Split : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Split, SplitsOnlyAtTheAsciiQuotesAndSeparators) {
    EXPECT_EQ(SplitWithEitherQuote(GetParam().CommandLine), GetParam().Tokens);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Utf16Split, testing::ValuesIn(Utf16Cases),
                         [](const testing::TestParamInfo<Utf16Case>& info) {
                             return info.param.Name;
                         });

}  // namespace
