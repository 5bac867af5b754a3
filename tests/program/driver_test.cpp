// The real executable's outcomes that a batch file sees: status, files and
// the text of the boxes (on Linux written to standard error).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/program/run_program.h"

namespace {

const std::string Worked = std::string(FORMSPLIT_FIXTURES) + "/worked";

// A line of the report of a fatal error as standard error holds it where it
// is a file: the box's text, byte for byte.
std::string ReportLine(const ProgramResult& result, int line) {
    size_t start = 0;
    for (int i = 0; i < line; ++i) start = result.Stderr.find('\n', start) + 1;
    return result.Stderr.substr(start, result.Stderr.find('\n', start) - start);
}

TEST(Program, WithoutAnArgumentShowsTheUsageAndEndsWithZero) {
    ScratchFolder folder;
    ProgramResult result = RunFormsplit({}, folder.Path());
    EXPECT_EQ(result.Status, 0);
    // Standard error is a file: the six Windows-1250 lines joined by LF CR,
    // byte for byte, and nothing else.
    EXPECT_EQ(result.Stderr.rfind("A program a param\xE9terben megadott xml f\xE1jlt feldarabolja"
                                  "\n\rnyomtatv\xE1nyonk\xE9nt k\xFCl\xF6n f\xE1jlokra",
                                  0),
              0u);
    EXPECT_EQ(result.Stderr.size(), 343u);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

// On a terminal the text reads as the box would: the caption on a line,
// then the text, in the terminal's UTF-8.
TEST(Program, OnATerminalTheUsageReadsAsItsBox) {
    ScratchFolder folder;
    RunOptions options;
    options.StderrTerminal = true;
    ProgramResult result = RunFormsplit({}, folder.Path(), options);
    EXPECT_EQ(result.Status, 0);
    // clang-format off
    EXPECT_EQ(result.Stderr,
              u8"     Információ\n"
              u8"A program a paraméterben megadott xml fájlt feldarabolja\n\r"
              u8"nyomtatványonként külön fájlokra, és csoportos importtal\n\r"
              u8"átadja az Ormu 2006 program részére.                    \n\r"
              u8"Amennyiben nem található az Ormu 2006-os program       \n\r"
              u8"2-es hibakóddal (errorlevel) tér vissza. Egyéb esetben \n\r"
              u8"a DOS által visszaadott kódot adja.                    \n");
    // clang-format on
}

TEST(Program, AFailingNameTestEndsSilentlyAndTouchesNoFile) {
    ScratchFolder folder;
    WriteFile(folder / "batch.xm", ReadFile(Worked + "/batch.xml"));
    ProgramResult result = RunFormsplit({"batch.xm", "batch.xml"}, folder.Path());
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Stderr, "");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"batch.xm"});
}

TEST(Program, TheInputIsOpenedUnderTheNameAsGiven) {
    ScratchFolder folder;
    WriteFile(folder / "Batch.XML", ReadFile(Worked + "/batch.xml"));
    ProgramResult result = RunFormsplit({"Batch.XML"}, folder.Path());
    EXPECT_EQ(result.Status, 2) << result.Stderr;
    EXPECT_EQ(ReadFile(folder / "Batch.Txt"), "Batch0001.Xml\r\nBatch0002.Xml\r\n");
    EXPECT_EQ(ReadFile(folder / "Batch0001.Xml"), ReadFile(Worked + "/batch0001.Xml"));
}

struct FatalCase {
    const char* Name;
    const char* Argument;
    const char* SecondLine;
};

class FatalRuns : public testing::TestWithParam<FatalCase> {};

TEST_P(FatalRuns, ReportAndEndWith217) {
    ScratchFolder folder;
    mkdir((folder / "batch.Txt").c_str(), 0755);  // a list file that cannot be created
    mkdir((folder / ".d.xml").c_str(), 0755);
    WriteFile(folder / "batch.xml", ReadFile(Worked + "/batch.xml"));
    ProgramResult result = RunFormsplit({GetParam().Argument}, folder.Path());
    EXPECT_EQ(result.Status, 217);
    std::string first = ReportLine(result, 0);
    ASSERT_EQ(first.size(), 48u) << result.Stderr;
    EXPECT_EQ(first.substr(0, 37), "An unhandled exception occurred at 0x");
    EXPECT_EQ(first.substr(45), " :\r");
    std::string address = first.substr(37, 8);
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(ReportLine(result, 1), std::string(GetParam().SecondLine) + "\r");
    EXPECT_EQ(ReportLine(result, 2), "  0x" + address + "\r");
    EXPECT_EQ(ReportLine(result, 3), "\r");
    EXPECT_EQ(result.Stderr,
              first + "\n" + GetParam().SecondLine + "\r\n  0x" + address + "\r\n\r\n");
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"batch.Txt", "batch.xml"}));
}

INSTANTIATE_TEST_SUITE_P(
    Program, FatalRuns,
    testing::Values(
        FatalCase{"MissingInput", "missing.xml", "EINOUTERROR : File not found"},
        FatalCase{"InputInAMissingFolder", "nowhere/batch.xml", "EINOUTERROR : Invalid filename"},
        FatalCase{"ListFileCannotBeCreated", "batch.xml", "EINOUTERROR : Access denied"},
        FatalCase{"InputIsAFolder", ".d.xml", "EINOUTERROR : Access denied"}),
    [](const testing::TestParamInfo<FatalCase>& info) { return info.param.Name; });

}  // namespace
