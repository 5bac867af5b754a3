// Locating, starting and waiting for a program on the Linux platform, with
// the form program's stand-in as the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "launcher/launcher.h"
#include "platform/posix_platform.h"
#include "platform/posix_process.h"
#include "tests/scratch_folder.h"

namespace {

using Arguments = std::vector<std::string>;

// One case for SplitLikeWindowsCRuntime: a command line and the whole argument vector it must
// give, the program name first.
struct SplitCase {
    const char* Name;
    const char* CommandLine;
    Arguments Expected;
};

const SplitCase SplitCases[] = {
    {"FormProgramCommandLine",
     "\"C:\\Ormu\\Ormu.Exe\"  -i@\"D:\\in\\forms.Txt\"",
     {"C:\\Ormu\\Ormu.Exe", "-i@D:\\in\\forms.Txt"}},
    {"BlanksInsideQuotes",
     "\"/a b/Ormu.Exe\"  -i@\"my forms.Txt\"",
     {"/a b/Ormu.Exe", "-i@my forms.Txt"}},
    {"ProgramNameKeepsBackslashBeforeQuote", "\"C:\\dir\\\" x", {"C:\\dir\\", "x"}},
    {"ProgramNameHoldingQuotes", "/a\"b c\"/Ormu.Exe  -i@\"l\"", {"/ab c/Ormu.Exe", "-i@l"}},
    {"UnquotedProgramName", "prog a\tb", {"prog", "a", "b"}},
    {"LeadingBlanks", " \t prog  x ", {"prog", "x"}},
    {"EmptyCommandLine", "", {}},
    {"BlanksOnly", " \t ", {}},
    {"BackslashesNotBeforeAQuote", "p a\\\\b c\\", {"p", "a\\\\b", "c\\"}},
    {"EvenBackslashesBeforeAQuote", "p \"a\\\\\"", {"p", "a\\"}},
    {"OddBackslashesBeforeAQuote", "p a\\\\\\\"b", {"p", "a\\\"b"}},
    {"DoubledQuoteInsideQuotes", "p \"a\"\"b\"", {"p", "a\"b"}},
    {"EmptyQuotedArgument", "p \"\" x", {"p", "", "x"}},
    {"UnclosedQuote", "p -i@\"a b", {"p", "-i@a b"}},
    {"QuotesJoinParts", "p a\"b c\"d", {"p", "ab cd"}},
};

class CommandLineSplit : public testing::TestWithParam<SplitCase> {};

// The whole vector is compared, so a stray empty argument or a lost one fails a case as surely as
// a wrong character does.
TEST_P(CommandLineSplit, GivesTheArgumentsOfAWindowsProgram) {
    EXPECT_EQ(platform::SplitLikeWindowsCRuntime(GetParam().CommandLine), GetParam().Expected);
}

// The Name fields become the test names, so each must be unique and made only of letters, digits
// and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Split, CommandLineSplit, testing::ValuesIn(SplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                             return info.param.Name;
                         });

// List-file names that Linux allows and plain quotes would not carry.
const char* const QuotedNames[] = {
    "we\"ird.Txt",  "\"leading.Txt",         "trailing\".Txt",
    "\"\".Txt",     "back\\\"slash.Txt",     "two\\\\\"slashes.Txt",
    "my forms.Txt", "tab\tand blank \".Txt", "C:\\in\\forms.Txt",
    "ends in\\",    "ends in\\\\",           "",
};

// Each name from QuotedNames, the empty one among them, goes through QuoteForWindowsCRuntime and
// back through the split.
class QuotedName : public testing::TestWithParam<const char*> {};

// The form program's argument is exactly the name of the list file, after
// the whole command line has been built and split again.
TEST_P(QuotedName, SurvivesTheCommandLine) {
    const std::string name = GetParam();
    // The quoted name is joined to -i@ with nothing between them, so its opening quote falls
    // inside an argument, as in the QuotesJoinParts case.
    const std::string commandLine =
        BuildCommandLine("/opt/ormu/Ormu.Exe", "-i@" + platform::QuoteForWindowsCRuntime(name));

    EXPECT_EQ(platform::SplitLikeWindowsCRuntime(commandLine),
              (Arguments{"/opt/ormu/Ormu.Exe", "-i@" + name}))
        << commandLine;
}

// With no name generator the tests are numbered 0 to 11 in the order of QuotedNames.
INSTANTIATE_TEST_SUITE_P(Names, QuotedName, testing::ValuesIn(QuotedNames));

// The backslash in a\b.Txt stands before no quote, so the split keeps it as it is, and the quoting
// adds nothing but the two enclosing quotes.
TEST(QuoteForWindowsCRuntime, LeavesANameWithoutQuotesOrBackslashesInPlainQuotes) {
    EXPECT_EQ(platform::QuoteForWindowsCRuntime("my forms.Txt"), "\"my forms.Txt\"");
    EXPECT_EQ(platform::QuoteForWindowsCRuntime("a\\b.Txt"), "\"a\\b.Txt\"");
}

// Reads the file as bytes, CR LF kept; a file that cannot be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Each test gets its own ScratchFolder and the real platform. Run leaves the Win32 error of a
// failed start in lastError_, which keeps that value until the next failed start.
class PosixProcess : public testing::Test {
protected:
    // Starts the command line and waits for it: the exit code, or nullopt
    // with the Win32 error when it could not be started.
    std::optional<uint32_t> Run(const std::string& commandLine) {
        platform::ProcessInfo started;
        if (!system_.CreateProcessA(commandLine.c_str(), &started)) {
            lastError_ = system_.GetLastError();
            return std::nullopt;
        }
        EXPECT_TRUE(system_.CloseHandle(started.Thread));
        EXPECT_EQ(system_.WaitForSingleObject(started.Process), 0u);
        // This is a value that none of the cases expects, so a GetExitCodeProcess call that leaves
        // the code untouched shows up as a mismatch.
        uint32_t code = 0xDEADBEEF;
        EXPECT_TRUE(system_.GetExitCodeProcess(started.Process, &code));
        EXPECT_TRUE(system_.CloseHandle(started.Process));
        // Closed handles are gone.
        EXPECT_FALSE(system_.CloseHandle(started.Process));
        // A wait on the closed handle has to fail at once rather than block.
        EXPECT_EQ(system_.WaitForSingleObject(started.Process), platform::WaitFailed);
        return code;
    }

    // Puts the list name in plain quotes without QuoteForWindowsCRuntime, so it fits only names
    // with no quote and no trailing backslash.
    std::string StandinCommandLine(const std::string& listName) {
        return BuildCommandLine(FORMSPLIT_STANDIN, "-i@\"" + listName + "\"");
    }

    ScratchFolder folder_;
    platform::Platform& system_ = platform::SystemPlatform();
    uint32_t lastError_ = 0;
};

class StandinExit : public PosixProcess,
                    public testing::WithParamInterface<std::pair<const char*, uint32_t>> {};

TEST_P(StandinExit, IsTheExitCode) {
    // Set before Run so that the child, which gets this process's environment, reads it.
    setenv("FORMSPLIT_STANDIN_EXIT", GetParam().first, 1);

    // 258 is 256 + 2, so its low byte gives 2.
    EXPECT_EQ(Run(StandinCommandLine("list.Txt")), GetParam().second);

    // The check above is an EXPECT, which does not return, so the variable is unset even when the
    // check fails, and later tests start the program without it.
    unsetenv("FORMSPLIT_STANDIN_EXIT");
}

// Linux keeps the low byte of an exit code only.
INSTANTIATE_TEST_SUITE_P(Codes, StandinExit,
                         testing::Values(std::pair{"0", 0u}, std::pair{"1", 1u}, std::pair{"2", 2u},
                                         std::pair{"255", 255u}, std::pair{"258", 2u}));

// The signal name given to kill, and its number.
class KilledChild : public PosixProcess,
                    public testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(KilledChild, EndsWith128AndTheSignal) {
    // The line is written the Windows way: the program in quotes, two blanks, then the script in
    // quotes, which the split gives /bin/sh as -c and kill -TERM $$. $$ is the shell's own
    // process, so the shell ends by the signal and not by exit.
    const std::string commandLine =
        std::string("\"/bin/sh\"  -c \"kill -") + GetParam().first + " $$\"";

    // Run reports a death by signal as 128 plus the signal's number: SIGTERM, 15 on Linux, gives
    // 143, and SIGKILL, 9, gives 137.
    EXPECT_EQ(Run(commandLine), 128u + static_cast<uint32_t>(GetParam().second));
}

// KILL cannot be caught or ignored, so its case does not depend on how the shell handles signals.
INSTANTIATE_TEST_SUITE_P(Signals, KilledChild,
                         testing::Values(std::pair{"TERM", SIGTERM}, std::pair{"KILL", SIGKILL},
                                         std::pair{"HUP", SIGHUP}));

// Each Run overwrites lastError_, so each error check reads the failure of the start just before
// it. A folder and a text file under a program's name are refused with access denied, and a path
// with nothing there gives file not found.
TEST_F(PosixProcess, CannotStartWhatIsNoProgram) {
    std::filesystem::create_directory(folder_ / "Ormu.Exe");
    folder_.Write("text.Exe", "not a program");

    EXPECT_EQ(Run(BuildCommandLine(folder_ / "Ormu.Exe", "-i@\"l\"")), std::nullopt);
    EXPECT_EQ(lastError_, platform::ErrorAccessDenied);
    EXPECT_EQ(Run(BuildCommandLine(folder_ / "missing.Exe", "-i@\"l\"")), std::nullopt);
    EXPECT_EQ(lastError_, platform::ErrorFileNotFound);
    EXPECT_EQ(Run(BuildCommandLine(folder_ / "text.Exe", "-i@\"l\"")), std::nullopt);
    EXPECT_EQ(lastError_, platform::ErrorAccessDenied);
}

// The program gets its arguments as a Windows program would, and this
// process's current directory and environment, so a relative list-file name
// names the same file for both.
TEST_F(PosixProcess, StartsTheProgramInTheSameFolderWithTheListFile) {
    // The list file is named relative to the current directory, so the test moves into the scratch
    // folder and moves back right after Run, before any check.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
    // Two listed forms, each ended by CR LF, of which only the first is made, so the record must
    // tell one that exists from one that is missing.
    folder_.Write("my forms.Txt", "my forms0001.Xml\r\nmy forms0002.Xml\r\n");
    folder_.Write("my forms0001.Xml", "");
    setenv("FORMSPLIT_STANDIN_RECORD", (folder_ / "record").c_str(), 1);

    const std::optional<uint32_t> status = Run(StandinCommandLine("my forms.Txt"));

    unsetenv("FORMSPLIT_STANDIN_RECORD");
    std::filesystem::current_path(before);
    EXPECT_EQ(status, 0u);
    // argv[1] holds -i@my forms.Txt with the quotes gone and the blank kept, and the record says
    // held=none because nothing holds a listed file in this test.
    EXPECT_EQ(ReadWhole(folder_ / "record"), std::string("command line=") + FORMSPLIT_STANDIN +
                                                 " -i@my forms.Txt\n"
                                                 "argv[0]=" FORMSPLIT_STANDIN
                                                 "\n"
                                                 "argv[1]=-i@my forms.Txt\n"
                                                 "held=none\n"
                                                 "list file=my forms.Txt\n"
                                                 "my forms0001.Xml exists\n"
                                                 "my forms0002.Xml missing\n");
}

// The stand-in finds a listed file that another process still holds as
// formsplit holds the files it writes, and tells it from a free one.
TEST_F(PosixProcess, StandinFindsTheListedFilesStillHeld) {
    folder_.Write("held.Txt", "");
    folder_.Write("held0001.Xml", "");
    // The list and held0002.Xml are opened for writing here and stay open through Run, so the
    // child finds them held; held0001.Xml, written and closed before, is free.
    const platform::Handle list =
        system_.CreateFileA((folder_ / "held.Txt").c_str(), platform::OpenMode::Write);
    const platform::Handle form =
        system_.CreateFileA((folder_ / "held0002.Xml").c_str(), platform::OpenMode::Write);
    // / binds tighter than +, so this joins two full paths, each ended by CR LF.
    const std::string names = folder_ / "held0001.Xml\r\n" + (folder_ / "held0002.Xml\r\n");
    uint32_t written = 0;
    // The names go through the still-open handle, so the child reads them while the list is held.
    system_.WriteFile(list, reinterpret_cast<const uint8_t*>(names.data()),
                      static_cast<uint32_t>(names.size()), &written);
    setenv("FORMSPLIT_STANDIN_RECORD", (folder_ / "record").c_str(), 1);

    EXPECT_EQ(Run(StandinCommandLine(folder_ / "held.Txt")), 0u);

    unsetenv("FORMSPLIT_STANDIN_RECORD");
    // The handles are closed only after Run, or the child would find nothing held.
    system_.CloseHandle(form);
    system_.CloseHandle(list);
    // The held line names the list and held0002.Xml, separated by a comma, and leaves out the free
    // held0001.Xml.
    EXPECT_NE(
        ReadWhole(folder_ / "record")
            .find("\nheld=" + (folder_ / "held.Txt") + ", " + (folder_ / "held0002.Xml") + "\n"),
        std::string::npos)
        << ReadWhole(folder_ / "record");
}

// A regular file, a folder, a symbolic link whose target is missing, and a path more than 400
// characters below the folder, beyond the 260 characters of Windows' MAX_PATH, must all be found.
TEST_F(PosixProcess, FindsEntriesOfEveryKind) {
    folder_.Write("file", "");
    std::filesystem::create_directory(folder_ / "folder");
    // nowhere is never made, so only the link itself can be found.
    std::filesystem::create_symlink(folder_ / "nowhere", folder_ / "dangling");
    const std::string deep = folder_ / (std::string(200, 'd') + "/" + std::string(200, 'e'));
    std::filesystem::create_directories(deep);

    for (const std::string& name :
         {folder_ / "file", folder_ / "folder", folder_ / "dangling", deep}) {
        const platform::Handle search = system_.FindFirstFileA(name.c_str());
        EXPECT_NE(search, platform::InvalidHandle) << name;
        system_.FindClose(search);
    }
    // A missing name gives InvalidHandle and ErrorFileNotFound.
    EXPECT_EQ(system_.FindFirstFileA((folder_ / "missing").c_str()), platform::InvalidHandle);
    EXPECT_EQ(system_.GetLastError(), platform::ErrorFileNotFound);
}

}  // namespace
