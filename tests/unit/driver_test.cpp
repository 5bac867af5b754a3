// Whole runs of the program over the fake platform: the choice between the
// usage message and a split, the name test, and the files of the run.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "tests/run_in_process.h"

namespace {

// A minimal batch: one form element inside the outer element, every line ended by CRLF. A run that
// passes the name test splits it into one form file and a list file naming that file. For example,
// "my batch.xml" gives "my batch0001.Xml" and a list file "my batch.Txt" holding that name and
// CRLF.
const std::string WorkedInput =
    "<?xml version='1.0'?>\r\n<nyomtatvanyok>\r\n<nyomtatvany>\r\n<a/>\r\n</nyomtatvany>\r\n</nyomtatvanyok>\r\n";

TEST(UsageText, IsTheExactWindows1250Text) {
    // The text is built from separate literals so that an escaped byte never runs into a hex
    // letter after it. "\xF3" "ddal" written as one literal would read the d's as part of the
    // escape. The expected line ends are "\n\r", in that order, and runs of spaces pad some lines.
    std::string expected =
        "A program a param\xE9terben megadott xml f\xE1jlt feldarabolja\n\r"
        "nyomtatv\xE1nyonk\xE9nt k\xFCl\xF6n f\xE1jlokra, \xE9s csoportos importtal\n\r"
        "\xE1tadja az Ormu 2006 program r\xE9sz\xE9re." +
        std::string(20, ' ') +
        "\n\r"
        "Amennyiben nem tal\xE1lhat\xF3 az Ormu 2006-os program" +
        std::string(7, ' ') +
        "\n\r"
        "2-es hibak\xF3"
        "ddal (errorlevel) t\xE9r vissza. Egy\xE9"
        "b esetben \n\r"
        "a DOS \xE1ltal visszaadott k\xF3"
        "dot adja." +
        std::string(20, ' ');
    // The string is built from the pointer and the length, so every byte is compared, including
    // any byte that a C-string read would stop at.
    EXPECT_EQ(std::string(UsageText, UsageTextLength), expected);
    EXPECT_EQ(UsageTextLength, 343u);
    // The caption is five spaces before the word: 5 + 10 bytes, the escaped letters one byte each,
    // gives the 15 checked next.
    EXPECT_EQ(std::string(UsageCaption),
              "     Inform\xE1"
              "ci\xF3");
    EXPECT_EQ(std::string(UsageCaption).size(), 15u);
}

// Only the program name is given, so the run shows the usage box, opens no file and ends with 0.
TEST(Driver, WithoutAnArgumentShowsTheUsageAndEndsWithZero) {
    FakePlatform fake;
    EXPECT_EQ(RunInProcess(fake, {"formsplit"}), 0u);
    ASSERT_EQ(fake.Boxes.size(), 1u);
    EXPECT_EQ(fake.Boxes[0].Text, std::string(UsageText));
    EXPECT_EQ(fake.Boxes[0].Caption, std::string(UsageCaption));
    EXPECT_EQ(fake.CallsOfKind["CreateFileA"], 0);
}

// An empty command line yields no token at all, not even a program name. ArgumentCount gives -1,
// and the run ends with 0 without a box.
TEST(Driver, ACommandLineWithNoTokenEndsSilently) {
    FakePlatform fake;
    fake.CommandLine = "";
    EXPECT_EQ(RunInProcess(fake, {}), 0u);
    EXPECT_EQ(ArgumentCount(), -1);
    EXPECT_TRUE(fake.Boxes.empty());
    EXPECT_EQ(fake.CallsOfKind["CreateFileA"], 0);
}

// Here the arguments come from splitting fake.CommandLine, not from the list passed in. The
// double-quoted name keeps its space, and the two spaces before it count as one separator. Only
// the first argument is split; an index past the last argument gives "". The status is 2 because
// no form program is registered.
TEST(Driver, TheWindowsCommandLineIsSplitAndOnlyTheFirstArgumentUsed) {
    FakePlatform fake;
    fake.CommandLine = "\"C:\\x\\formsplit.exe\"  \"my batch.xml\" other.xml";
    fake.Files["my batch.xml"] = WorkedInput;
    EXPECT_EQ(RunInProcess(fake, {"ignored"}), 2u);
    EXPECT_EQ(ArgumentTable[0], "formsplit");  // the module's own path
    EXPECT_EQ(Argument(1), "my batch.xml");
    EXPECT_EQ(Argument(2), "other.xml");
    EXPECT_EQ(Argument(3), "");
    EXPECT_EQ(fake.Files["my batch.Txt"], "my batch0001.Xml\r\n");
}

// Passes says whether the argument should pass the name test; ListFile is the list file name that
// a passing argument must produce.
struct NameCase {
    const char* Argument;
    bool Passes;
    const char* ListFile;
};

class NameTest : public testing::TestWithParam<NameCase> {};

// Judging by these cases, the test is a ".xml" ending in any letter case: ".xml" alone passes and
// gives ".Txt", while "batch.xm", "batch.xmlx", "xml" and "" fail. A byte outside ASCII in place
// of the x also fails.
TEST_P(NameTest, DecidesBetweenASplitAndASilentEnd) {
    FakePlatform fake;
    fake.Files[GetParam().Argument] = WorkedInput;
    uint32_t status = RunInProcess(fake, {"formsplit", GetParam().Argument});
    if (GetParam().Passes) {
        EXPECT_EQ(status, 2u);  // split, then no form program registered
        EXPECT_EQ(fake.Files.count(GetParam().ListFile), 1u);
    } else {
        // A failing name ends silently with 0. No file is opened, and the input remains the only
        // file.
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(fake.CallsOfKind["CreateFileA"], 0);
        EXPECT_EQ(fake.Files.size(), 1u);
    }
    EXPECT_TRUE(fake.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Driver, NameTest,
                         testing::Values(NameCase{"batch.xml", true, "batch.Txt"},
                                         NameCase{"batch.XML", true, "batch.Txt"},
                                         NameCase{"batch.XmL", true, "batch.Txt"},
                                         NameCase{"dir/b.xml", true, "dir/b.Txt"},
                                         NameCase{".xml", true, ".Txt"},
                                         NameCase{"batch.xm", false, ""},
                                         NameCase{"batch.xmlx", false, ""},
                                         NameCase{"xml", false, ""}, NameCase{"", false, ""},
                                         NameCase{"batch.\xD8ML", false, ""}));

// SplitInput gives every planned end back as a status, for the top of the
// program to end the process with; it never ends the process itself.
struct ReturnCase {
    const char* Name;
    bool ProgramRegistered;
    uint32_t Status;
};

class SplitInputReturns : public testing::TestWithParam<ReturnCase> {};

// ScopedPlatform installs the fake for direct calls, and ResetProcessState clears what an earlier
// run in this process left. "batch.txt" also exists, so its failure comes from the name test and
// not from a missing file.
TEST_P(SplitInputReturns, TheStatusInsteadOfEndingTheProcess) {
    FakePlatform fake;
    platform::ScopedPlatform scoped(fake);
    ResetProcessState();
    fake.Files["batch.xml"] = WorkedInput;
    fake.Files["batch.txt"] = WorkedInput;
    if (GetParam().ProgramRegistered) {
        fake.KeyExists = true;
        // The setup path is a string value with its terminating NUL; the program file is expected
        // directly under it.
        fake.Values["SetupPath"] = {platform::RegSz, std::string("C:\\Ormu\\") + '\0'};
        fake.Files["C:\\Ormu\\Ormu.Exe"] = "";
        fake.ProgramExitCode = 5;
    }
    uint32_t status = 0;
    // The fake ends a process by throwing, so EXPECT_NO_THROW shows that SplitInput returned its
    // status instead of ending the process.
    EXPECT_NO_THROW(status = SplitInput(GetParam().Name));
    EXPECT_EQ(status, GetParam().Status);
}

INSTANTIATE_TEST_SUITE_P(Driver, SplitInputReturns,
                         testing::Values(ReturnCase{"batch.txt", true, 0},   // fails the name test
                                         ReturnCase{"batch.xml", false, 2},  // no form program
                                         ReturnCase{"batch.xml", true,
                                                    5}));  // the program's own code

// The run ends with 217 and a box reporting File not found. No list file exists and nothing is
// started, so the input must be opened before the list file is created.
TEST(Driver, AMissingInputIsReportedAndCreatesNoListFile) {
    FakePlatform fake;
    EXPECT_EQ(RunInProcess(fake, {"formsplit", "batch.xml"}), 217u);
    ASSERT_EQ(fake.Boxes.size(), 1u);
    EXPECT_NE(fake.Boxes[0].Text.find("\r\nEINOUTERROR : File not found\r\n"), std::string::npos);
    EXPECT_EQ(fake.Files.count("batch.Txt"), 0u);
    EXPECT_TRUE(fake.StartedCommandLines.empty());
}

// Creating the list file fails as Access denied, and every handle opened before that, the input's
// included, is closed by the end.
TEST(Driver, AListFileThatCannotBeCreatedIsAccessDenied) {
    FakePlatform fake;
    fake.Files["batch.xml"] = WorkedInput;
    fake.ReadOnlyFiles.insert("batch.Txt");
    EXPECT_EQ(RunInProcess(fake, {"formsplit", "batch.xml"}), 217u);
    ASSERT_EQ(fake.Boxes.size(), 1u);
    EXPECT_NE(fake.Boxes[0].Text.find("\r\nEINOUTERROR : Access denied\r\n"), std::string::npos);
    EXPECT_TRUE(fake.OpenHandles.empty());
}

// An empty input still makes the list file, empty, and starts the form program. The run ends with
// that program's own code, 7.
TEST(Driver, AnEmptyInputGivesAnEmptyListAndStillLaunches) {
    FakePlatform fake;
    fake.Files["batch.xml"] = "";
    fake.KeyExists = true;
    // The length keeps the trailing NUL, which a C-string constructor would drop: eight characters
    // plus the NUL give 9.
    fake.Values["SetupPath"] = {platform::RegSz, std::string("C:\\Ormu\\\0", 9)};
    fake.Files["C:\\Ormu\\Ormu.Exe"] = "";
    fake.ProgramExitCode = 7;
    EXPECT_EQ(RunInProcess(fake, {"formsplit", "batch.xml"}), 7u);
    EXPECT_EQ(fake.Files["batch.Txt"], "");
    ASSERT_EQ(fake.StartedCommandLines.size(), 1u);
    EXPECT_EQ(fake.StartedCommandLines[0], "\"C:\\Ormu\\Ormu.Exe\"  -i@\"batch.Txt\"");
}

// A 0x1A byte at the start of a line ends the input. The form file keeps only the three lines
// before it, has no closing element, and the lines after it are never read.
TEST(Driver, AnEndOfFileMarkAtALineStartEndsTheInput) {
    FakePlatform fake;
    fake.Files["b.xml"] =
        "<nyomtatvanyok>\r\n<nyomtatvany>\r\nkept\r\n\x1A</nyomtatvany>\r\nnever read\r\n";
    EXPECT_EQ(RunInProcess(fake, {"formsplit", "b.xml"}), 2u);
    EXPECT_EQ(fake.Files["b0001.Xml"], "<nyomtatvanyok>\r\n<nyomtatvany>\r\nkept\r\n");
    EXPECT_TRUE(fake.OpenHandles.empty());
}

}  // namespace
