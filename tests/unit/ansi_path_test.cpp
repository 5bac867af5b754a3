// The ANSI form of a path that the system holds in UTF-16, over code pages
// and short names made by a table: the bytes the file calls, the list file
// and the form program get, or why a path has none.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/ansi_path.h"
#include "tests/fake_platform.h"

namespace {

using platform::ErrorNoUnicodeTranslation;
using platform::ErrorPathNotFound;

// A single-byte code page: ASCII, and the letters listed; '?' (its default
// character) in place of any other. Best-fit would give o for ő and " for a
// fullwidth quotation mark: a conversion that gave either would fail here.
struct CodePage {
    std::map<char16_t, char> Letters;
};

const CodePage Windows1252{{{u'á', '\xE1'}, {u'é', '\xE9'}, {u'ö', '\xF6'}}};
const CodePage Windows1250{{{u'á', '\xE1'}, {u'é', '\xE9'}, {u'ö', '\xF6'}, {u'ő', '\xF5'}}};

// The short paths the system gives, by path; a path not listed is not
// there. Only the folders that need a short name are listed: asking for
// any other would fail the case.
const std::map<std::u16string, std::u16string> ShortPaths = {
    {u"C:\\Users\\Kovács Gergő", u"C:\\Users\\KOVCSG~1"},
    {u"C:\\Users\\Kovács Gergő\\Űrlapok", u"C:\\Users\\KOVCSG~1\\RLAPOK~1"},
    {u"Gergő", u"GERG~41K"},
    {u"D:\\a＂ b.xml＂", u"D:\\AB~1.XML"},
    {u"D:\\x\u3000y", u"D:\\XY~1"},
    // A drive that keeps no short names gives the path back as it is.
    {u"E:\\Gergő", u"E:\\Gergő"},
    // A short name made in another code page than the one in force.
    {u"F:\\Gergő", u"F:\\GERGŐ~1"},
};

class TableNames final : public TableShortPaths {
public:
    explicit TableNames(const CodePage& codePage)
        : TableShortPaths(ShortPaths), codePage_(codePage) {}

    bool ToAnsi(std::u16string_view text, std::string* bytes) override {
        bytes->clear();
        bool exact = true;
        for (const char16_t unit : text) {
            const auto letter = codePage_.Letters.find(unit);
            if (unit < 0x80) {
                bytes->push_back(static_cast<char>(unit));
            } else if (letter != codePage_.Letters.end()) {
                bytes->push_back(letter->second);
            } else {
                bytes->push_back('?');
                exact = false;
            }
        }
        return exact;
    }

private:
    const CodePage& codePage_;
};

struct Case {
    const char* Name;
    const CodePage& Page;
    const char16_t* Path;
    uint32_t Error;
    std::string Ansi;  // the form given, or on an error what is left in its place
};

const Case Cases[] = {
    // Names the code page writes go on byte for byte, and no short name is
    // asked for.
    {"Ascii", Windows1252, u"C:\\Data\\batch.xml", 0, "C:\\Data\\batch.xml"},
    {"LettersOf1252", Windows1252, u"C:\\Adatok\\bevallás.xml", 0, "C:\\Adatok\\bevall\xE1s.xml"},
    {"LettersOf1250", Windows1250, u"C:\\Gergő\\bevallás_ő.xml", 0,
     "C:\\Gerg\xF5\\bevall\xE1s_\xF5.xml"},
    {"MissingFolderOfLettersInThePage", Windows1252, u"C:\\Nincs\\é.xml", 0, "C:\\Nincs\\\xE9.xml"},
    // Only the folder that the code page cannot write takes its short name;
    // the folders after it keep theirs, so each is asked for its own.
    {"FolderOutside1252", Windows1252, u"C:\\Users\\Kovács Gergő\\Documents\\b.xml", 0,
     "C:\\Users\\KOVCSG~1\\Documents\\b.xml"},
    {"TwoFoldersOutside1252", Windows1252, u"C:\\Users\\Kovács Gergő\\Űrlapok\\b.xml", 0,
     "C:\\Users\\KOVCSG~1\\RLAPOK~1\\b.xml"},
    {"RelativeFolder", Windows1252, u"Gergő\\batch.xml", 0, "GERG~41K\\batch.xml"},
    {"SlashesKept", Windows1252, u"Gergő/batch.xml", 0, "GERG~41K/batch.xml"},
    // A quotation mark or space that a best-fit conversion would make of a
    // fullwidth or ideographic one never reaches the name.
    {"FullwidthQuotesInAFolder", Windows1252, u"D:\\a＂ b.xml＂\\batch.xml", 0,
     "D:\\AB~1.XML\\batch.xml"},
    {"IdeographicSpaceInAFolder", Windows1252, u"D:\\x\u3000y\\batch.xml", 0,
     "D:\\XY~1\\batch.xml"},
    // The batch's own name is never shortened: the form files' names are
    // made from it.
    {"NameOutside1252", Windows1252, u"C:\\Data\\bevallás_ő.xml", ErrorNoUnicodeTranslation,
     "C:\\Data\\bevall\xE1s_?.xml"},
    {"FullwidthQuoteInTheName", Windows1252, u"C:\\Data\\b.xml＂ ＂a.xml",
     ErrorNoUnicodeTranslation, "C:\\Data\\b.xml? ?a.xml"},
    {"NameOutsideInAFolderOutside", Windows1252, u"Gergő\\ő.xml", ErrorNoUnicodeTranslation,
     "Gerg?\\?.xml"},
    {"NoShortName", Windows1252, u"E:\\Gergő\\batch.xml", ErrorNoUnicodeTranslation,
     "E:\\Gerg?\\batch.xml"},
    {"ShortNameOutsideTheCodePage", Windows1252, u"F:\\Gergő\\batch.xml", ErrorNoUnicodeTranslation,
     "F:\\Gerg?\\batch.xml"},
    // A folder that is not there has no short name: the system's error.
    {"MissingFolderOutside", Windows1252, u"C:\\Nincs ő\\batch.xml", ErrorPathNotFound,
     "C:\\Nincs ?\\batch.xml"},
};

class AnsiPath : public testing::TestWithParam<Case> {};

TEST_P(AnsiPath, GivesTheFormOrTheError) {
    TableNames names(GetParam().Page);
    std::string ansi = "left over";
    EXPECT_EQ(platform::AnsiPathForm(GetParam().Path, names, &ansi), GetParam().Error);
    EXPECT_EQ(ansi, GetParam().Ansi);
}

INSTANTIATE_TEST_SUITE_P(Paths, AnsiPath, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.Name; });

}  // namespace
