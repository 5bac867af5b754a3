/*
 * Tests TextFile, the program's buffered text file, against a FakePlatform that stands in for the
 * system and records its files, open handles, calls, write sizes and a call log. Every test shares
 * the global PendingIoError: an operation leaves its error number there, and while a number is
 * pending every operation does nothing, so each test clears it before and after. The tests cover
 * loading input through a sliding window, the numbers left for operations in the wrong mode or
 * after failed opens, reads and writes, and how buffered lines reach the file on a write-out, a
 * close, a rebind or a fatal end's WriteOutOpenFiles.
 */
#include <gtest/gtest.h>

#include <functional>

#include "runtime/standard_handles.h"
#include "runtime/text_file.h"
#include "tests/fake_platform.h"
#include "tests/unchecked_io.h"

namespace {

class TextFileTest : public testing::Test {
protected:
    // Runs after the members are built, so FetchStandardHandles takes its handles from the fake; a
    // number left by an earlier test would make this test's operations do nothing.
    void SetUp() override {
        FetchStandardHandles();
        PendingIoError = 0;
    }
    // A test that ends with a number still pending must not pass it on to the next.
    void TearDown() override { PendingIoError = 0; }

    // Every byte of `name`, loaded the way the program loads its input:
    // each load releases all of the window but its last `keep` bytes,
    // which must still be there, in front of the new ones.
    std::string LoadAll(const std::string& name, size_t keep) {
        // Each call opens, reads and closes a fresh TextFile bound to `name`, so earlier loads
        // leave no window behind.
        TextFile file;
        file.Bind(name);
        Unchecked(file.OpenForReading());
        std::string bytes;
        size_t kept = 0;
        size_t release = 0;
        // Load returns false at the end of the data; `release` says how many bytes at the front of
        // the last window it may drop, and is 0 on the first call.
        while (Unchecked(file.Load(release))) {
            std::string_view window = file.Loaded.View();
            // On the first pass `kept` is 0 and both sides are empty; later, the window must start
            // with exactly the last `kept` bytes gathered so far.
            EXPECT_EQ(window.substr(0, kept), std::string_view(bytes).substr(bytes.size() - kept));
            // Each load adds at most InputLoadSize new bytes behind the kept ones.
            EXPECT_LE(window.size() - kept, static_cast<size_t>(InputLoadSize));
            bytes.append(window.substr(kept));
            // For example, a 100-byte window with `keep` 17 keeps 17 and releases 83; with `keep`
            // SIZE_MAX nothing is released and the window grows to the whole file.
            kept = std::min(keep, window.size());
            release = window.size() - kept;
        }
        // The loop must have ended at the end of the data, not on an error.
        EXPECT_EQ(PendingIoError, 0);
        Unchecked(file.Close());
        return bytes;
    }

    // `fake` is declared before `installed_`, so it is built first and destroyed last, outliving
    // the ScopedPlatform that refers to it.
    FakePlatform fake;
    platform::ScopedPlatform installed_{fake};
};

std::string Long(size_t n, char c = 'x') {
    return std::string(n, c);
}

// A file of `Size` bytes, loaded while keeping the last `Keep` bytes of each window.
struct LoadCase {
    const char* Name;
    size_t Size;
    size_t Keep;
};

class Loads : public TextFileTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(Loads, DeliverEveryByteOnceWithTheKeptOnesInFront) {
    std::string content;
    // The values i*7%251 run from 0 to 250, so zero and high bytes appear and a byte put in the
    // wrong place changes the result.
    for (size_t i = 0; i < GetParam().Size; ++i) content.push_back(static_cast<char>(i * 7 % 251));
    fake.Files["in"] = content;
    EXPECT_EQ(LoadAll("in", GetParam().Keep), content);
}

TEST_P(Loads, DeliverTheSameBytesFromADeviceGivingOneByteAtATime) {
    // Taking Size modulo 5000 bounds a file read one byte per call; the Empty and OneByte cases
    // stay 0 and 1 bytes long.
    std::string content(GetParam().Size % 5000, 'd');
    fake.Files["dev"] = content;
    fake.CharDevices.insert("dev");
    // Every read of the device returns at most one byte, so each load must gather its bytes over
    // many short reads.
    fake.ReadChunkLimit = 1;
    EXPECT_EQ(LoadAll("dev", GetParam().Keep), content);
}

// The "+3" and "+5" sizes end on a short last load, KeepingMoreThanALoad keeps more than one load
// brings, and SIZE_MAX never releases anything.
INSTANTIATE_TEST_SUITE_P(
    TextFile, Loads,
    testing::Values(LoadCase{"Empty", 0, 0}, LoadCase{"OneByte", 1, 0},
                    LoadCase{"ReleasingAll", 5 * TextBufferSize + 3, 0},
                    LoadCase{"KeepingAFew", 5 * TextBufferSize + 3, 17},
                    LoadCase{"KeepingMoreThanALoad", 9 * TextBufferSize, 3 * TextBufferSize + 1},
                    LoadCase{"KeepingEverything", 6 * TextBufferSize + 5, SIZE_MAX}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.Name; });

// Most codes come back as the same number; 19, 21, 31, 32, 206 and 0x10005 become other numbers.
TEST(MapWin32Error, FoldsWriteProtectRangeSharingViolationAndNameTooLong) {
    struct Case {
        uint32_t Code;
        uint16_t Number;
    };
    for (Case c : std::vector<Case>{{2, 2},
                                    {3, 3},
                                    {5, 5},
                                    {18, 18},
                                    {19, 150},
                                    {21, 152},
                                    {31, 162},
                                    {32, 5},
                                    {33, 33},
                                    {112, 112},
                                    {123, 123},
                                    {0x10005, 5},
                                    {206, 3},
                                    {205, 205},
                                    {207, 207}}) {
        // The code is streamed into the message so a failing entry names its code.
        EXPECT_EQ(MapWin32Error(c.Code), c.Number) << c.Code;
    }
}

// The operations ModeErrors applies to a file set up in a given mode.
enum class Op { OpenForReading, CreateForWriting, Load, WriteLine, Close };

// `Number` is the value PendingIoError must hold after the operation, 0 where it succeeds.
struct ModeCase {
    const char* Name;
    TextFileMode Mode;
    Op Operation;
    uint16_t Number;
};

// The number each operation leaves, by the mode it meets.
const std::vector<ModeCase> ModeCases = {
    {"UnboundOpen", TextFileMode::Unbound, Op::OpenForReading, 102},
    {"UnboundCreate", TextFileMode::Unbound, Op::CreateForWriting, 102},
    {"UnboundLoad", TextFileMode::Unbound, Op::Load, 103},
    {"UnboundWriteLine", TextFileMode::Unbound, Op::WriteLine, 103},
    {"UnboundClose", TextFileMode::Unbound, Op::Close, 103},
    {"ClosedLoad", TextFileMode::Closed, Op::Load, 103},
    {"ClosedWriteLine", TextFileMode::Closed, Op::WriteLine, 103},
    {"ClosedClose", TextFileMode::Closed, Op::Close, 103},
    {"ReadingWriteLine", TextFileMode::Reading, Op::WriteLine, 105},
    {"ReadingClose", TextFileMode::Reading, Op::Close, 0},
    {"WritingLoad", TextFileMode::Writing, Op::Load, 104},
    {"WritingClose", TextFileMode::Writing, Op::Close, 0},
    {"ReadingReopen", TextFileMode::Reading, Op::OpenForReading, 0},
    {"WritingRecreate", TextFileMode::Writing, Op::CreateForWriting, 0},
};

class ModeErrors : public TextFileTest, public testing::WithParamInterface<ModeCase> {
protected:
    void Apply(TextFile& file, Op op) {
        switch (op) {
            case Op::OpenForReading: Unchecked(file.OpenForReading()); break;
            case Op::CreateForWriting: Unchecked(file.CreateForWriting()); break;
            case Op::Load: {
                // Load must report success exactly when it left no number, in the failing cases
                // too.
                bool loaded = Unchecked(file.Load(0));
                EXPECT_EQ(loaded, PendingIoError == 0);
                break;
            }
            case Op::WriteLine: Unchecked(file.WriteLine("text")); break;
            case Op::Close: Unchecked(file.Close()); break;
        }
    }
};

TEST_P(ModeErrors, LeaveTheirNumber) {
    const ModeCase& c = GetParam();
    fake.Files["f"] = "line\r\n";
    TextFile file;
    // Builds the case's mode: bound for all but Unbound, then opened or created for Reading and
    // Writing.
    if (c.Mode != TextFileMode::Unbound) file.Bind("f");
    if (c.Mode == TextFileMode::Reading) Unchecked(file.OpenForReading());
    if (c.Mode == TextFileMode::Writing) Unchecked(file.CreateForWriting());
    ASSERT_EQ(file.Mode, c.Mode);
    Apply(file, c.Operation);
    EXPECT_EQ(PendingIoError, c.Number);
    PendingIoError = 0;
    // Closing whatever the operation left open lets the handle check below catch a reopen that
    // leaks its first handle.
    if (file.Mode == TextFileMode::Reading || file.Mode == TextFileMode::Writing)
        Unchecked(file.Close());
    EXPECT_TRUE(fake.OpenHandles.empty());
}

TEST_P(ModeErrors, DoNothingWhileANumberIsPending) {
    const ModeCase& c = GetParam();
    fake.Files["f"] = "line\r\n";
    TextFile file;
    if (c.Mode != TextFileMode::Unbound) file.Bind("f");
    if (c.Mode == TextFileMode::Reading) Unchecked(file.OpenForReading());
    if (c.Mode == TextFileMode::Writing) Unchecked(file.CreateForWriting());
    // `fake.Calls` counts platform calls; with 77 pending, the operation must make none and leave
    // the number and the mode untouched.
    int callsBefore = fake.Calls;
    PendingIoError = 77;
    Apply(file, c.Operation);
    EXPECT_EQ(PendingIoError, 77);
    EXPECT_EQ(fake.Calls, callsBefore);
    EXPECT_EQ(file.Mode, c.Mode);
    PendingIoError = 0;
}

INSTANTIATE_TEST_SUITE_P(TextFile, ModeErrors, testing::ValuesIn(ModeCases),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return info.param.Name;
                         });

// `Win32` is the error CreateFileA is made to fail with, `Number` the value expected in
// PendingIoError.
struct OpenFailure {
    const char* Name;
    uint32_t Win32;
    uint16_t Number;
};

class OpenFailures : public TextFileTest, public testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailures, LeaveTheMappedNumberAndAClosedFile) {
    fake.Files["f"] = "x";
    fake.FailCall("CreateFileA", 1, GetParam().Win32);
    TextFile file;
    file.Bind("f");
    Unchecked(file.OpenForReading());
    EXPECT_EQ(PendingIoError, GetParam().Number);
    // A failed open leaves the file Closed, not Unbound, so it stays bound to its name.
    EXPECT_EQ(file.Mode, TextFileMode::Closed);
}

INSTANTIATE_TEST_SUITE_P(
    TextFile, OpenFailures,
    testing::Values(OpenFailure{"PathNotFound", 3, 3}, OpenFailure{"TooManyFiles", 4, 4},
                    OpenFailure{"WriteProtect", 19, 150}, OpenFailure{"NotReady", 21, 152},
                    OpenFailure{"SharingViolation", 32, 5}, OpenFailure{"InvalidName", 123, 123},
                    OpenFailure{"NameTooLong", 206, 3}),
    [](const testing::TestParamInfo<OpenFailure>& info) { return info.param.Name; });

TEST_F(TextFileTest, OpeningAMissingFileLeavesFileNotFound) {
    TextFile file;
    file.Bind("missing");
    Unchecked(file.OpenForReading());
    // The fake has no file "missing", so the open fails and leaves 2.
    EXPECT_EQ(PendingIoError, 2);
}

// The writer still holds "f" open when the reader tries to open it, and the reader gets 5; the
// writer is closed afterwards so no handle stays open.
TEST_F(TextFileTest, OpeningAFileAnotherTextFileHoldsLeavesAccessDenied) {
    TextFile writer, reader;
    writer.Bind("f");
    Unchecked(writer.CreateForWriting());
    reader.Bind("f");
    Unchecked(reader.OpenForReading());
    EXPECT_EQ(PendingIoError, 5);
    PendingIoError = 0;
    Unchecked(writer.Close());
}

TEST_F(TextFileTest, CreatingEmptiesAnExistingFile) {
    fake.Files["f"] = "old content";
    TextFile file;
    file.Bind("f");
    Unchecked(file.CreateForWriting());
    Unchecked(file.Close());
    EXPECT_EQ(fake.Files["f"], "");
}

// An empty line becomes CR LF alone, and the bytes 0x80, 0xFF and 0x1A pass through unchanged.
TEST_F(TextFileTest, WritesLinesWithCrLfAndBytesUnchanged) {
    TextFile file;
    file.Bind("f");
    Unchecked(file.CreateForWriting());
    Unchecked(file.WriteLine(""));
    Unchecked(file.WriteLine("\x80\xFF\x1A"));
    Unchecked(file.Close());
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(fake.Files["f"], "\r\n\x80\xFF\x1A\r\n");
}

TEST_F(TextFileTest, AFullBufferWaitsForTheNextByteOrClose) {
    TextFile file;
    file.Bind("f");
    Unchecked(file.CreateForWriting());
    // TextBufferSize - 2 bytes plus CR LF fill the buffer exactly, yet a full buffer is not
    // written until another byte needs its room.
    Unchecked(file.WriteLine(Long(TextBufferSize - 2)));  // with CR LF exactly one buffer
    EXPECT_TRUE(fake.WriteSizes.empty());
    Unchecked(file.WriteLine(""));
    // The next CR LF pushes out exactly one buffer of TextBufferSize bytes, and Close then writes
    // the last 2.
    EXPECT_EQ(fake.WriteSizes, std::vector<uint32_t>{TextBufferSize});
    Unchecked(file.Close());
    EXPECT_EQ(fake.WriteSizes, (std::vector<uint32_t>{TextBufferSize, 2}));
    EXPECT_EQ(fake.Files["f"], Long(TextBufferSize - 2) + "\r\n\r\n");
}

TEST_F(TextFileTest, ACharacterDeviceGetsEveryLineAtOnce) {
    fake.CharDevices.insert("con");
    TextFile file;
    file.Bind("con");
    Unchecked(file.CreateForWriting());
    Unchecked(file.WriteLine("a"));
    Unchecked(file.WriteLine("b"));
    // "a\r\n" and "b\r\n" each go out in a write of 3 bytes as soon as they are put, with no
    // buffering.
    EXPECT_EQ(fake.WriteSizes, (std::vector<uint32_t>{3, 3}));
    Unchecked(file.Close());
    // A device's handle stays open.
    EXPECT_EQ(fake.OpenHandles.size(), 1u);
}

// The bytes that did not reach the file wait for the write-out of a fatal
// end; the rest of the line that was being put is dropped.
TEST_F(TextFileTest, AFailedWriteOutIsDiskFullAndKeepsWhatItCouldNotWrite) {
    // The first WriteFile fails with disk full, which leaves 101.
    fake.FailCall("WriteFile", 1, platform::ErrorDiskFull);
    TextFile file;
    file.Bind("f");
    Unchecked(file.CreateForWriting());
    // The line alone fills the buffer; its write-out fails, so BufferPos stays at TextBufferSize
    // and the CR LF is dropped.
    Unchecked(file.WriteLine(Long(TextBufferSize)));
    EXPECT_EQ(PendingIoError, 101);
    EXPECT_EQ(file.Mode, TextFileMode::Writing);
    EXPECT_EQ(file.BufferPos, TextBufferSize);
    EXPECT_EQ(fake.Files["f"], "");
    PendingIoError = 0;
    // With the number cleared, the fatal end's write-out writes the kept bytes, without a line
    // end.
    WriteOutOpenFiles();
    EXPECT_EQ(fake.Files["f"], Long(TextBufferSize));
}

// A short write, made to fail by `Arrange`
// on the write-out of "bbbb" and "cccccccc" after "aaaa" went out whole.
struct PartWriteOutCase {
    const char* Name;
    bool WholeLines;
    // Sets up the failure on the second write-out, the one after "aaaa\r\n".
    std::function<void(FakePlatform&)> Arrange;
    std::string AfterFailure;   // the file once the write-out failed
    std::string AfterFatalEnd;  // the file once the fatal end wrote it out
    // The fatal end gives the line cut up, as it does the name of a form
    // file that it removes: its write-out writes nothing.
    bool LineGivenUp = false;
};

void PrintTo(const PartWriteOutCase& c, std::ostream* out) {
    *out << c.Name;
}

class PartWriteOuts : public TextFileTest, public testing::WithParamInterface<PartWriteOutCase> {};

TEST_P(PartWriteOuts, LeaveWholeLinesInAFileKeptSo) {
    const PartWriteOutCase& c = GetParam();
    // A failing write then takes part of its bytes instead of none.
    fake.FailingWritesTakePart = true;
    c.Arrange(fake);
    TextFile file;
    file.KeptInWholeLines = c.WholeLines;
    file.Bind("f");
    Unchecked(file.CreateForWriting());
    Unchecked(file.WriteLine("aaaa"));
    // The first write-out takes "aaaa\r\n" whole, so only the second meets the failure.
    Unchecked(file.WriteOut());
    Unchecked(file.WriteLines("bbbb\r\ncccccccc\r\n"));
    Unchecked(file.WriteOut());  // takes "bbbb\r\n" and "cc" only
    EXPECT_EQ(PendingIoError, 101);
    EXPECT_EQ(fake.Files["f"], c.AfterFailure);
    PendingIoError = 0;
    // Drops the waiting bytes, so the fatal end's write-out has nothing to write and only a cut
    // still owed can change the file.
    if (c.LineGivenUp) DropWaiting(file);
    WriteOutOpenFiles();
    EXPECT_EQ(fake.Files["f"], c.AfterFatalEnd);
    // Every case, including those with a failed SetFilePointer or SetEndOfFile, must close the
    // file by the end.
    EXPECT_TRUE(fake.OpenHandles.empty());
}

const PartWriteOutCase PartWriteOutCases[] = {
    // The line cut waits whole, and the fatal end's write-out gives it.
    {"OnceCutBackToTheLastWholeLine", true,
     [](FakePlatform& fake) { fake.FailCall("WriteFile", 2, platform::ErrorDiskFull); },
     "aaaa\r\nbbbb\r\n", "aaaa\r\nbbbb\r\ncccccccc\r\n"},
    // The fatal end's write-out is a short write too, and truncated again.
    {"FromThenOnCutBackEachTime", true,
     [](FakePlatform& fake) { fake.FailCall("WriteFile", 2, platform::ErrorDiskFull, true); },
     "aaaa\r\nbbbb\r\n", "aaaa\r\nbbbb\r\n"},
    // A file not kept so, such as a form file, keeps every byte it took,
    // and the fatal end's write-out adds what it takes.
    {"NotKeptInWholeLinesKeepsThePart", false,
     [](FakePlatform& fake) { fake.FailCall("WriteFile", 2, platform::ErrorDiskFull, true); },
     "aaaa\r\nbbbb\r\ncc", "aaaa\r\nbbbb\r\ncccccc"},
    // The file pointer cannot be moved back: the part stays, and the rest
    // waits to end the line.
    {"PointerNotMovedKeepsThePartForTheRest", true,
     [](FakePlatform& fake) {
         // With the pointer left where it was, the "cc" the write took cannot be cut off.
         fake.FailCall("WriteFile", 2, platform::ErrorDiskFull);
         fake.FailCall("SetFilePointer", 1, 1);
     },
     "aaaa\r\nbbbb\r\ncc", "aaaa\r\nbbbb\r\ncccccccc\r\n"},
    // The pointer moved back but the end did not: the line's write-out
    // goes over its own bytes.
    {"EndNotCutIsWrittenOver", true,
     [](FakePlatform& fake) {
         // The pointer moves back but the file's end stays, so "cc" remains on disk until
         // something writes over it.
         fake.FailCall("WriteFile", 2, platform::ErrorDiskFull);
         fake.FailCall("SetEndOfFile", 1, 1);
     },
     "aaaa\r\nbbbb\r\ncc", "aaaa\r\nbbbb\r\ncccccccc\r\n"},
    // The same, but nothing goes over the part: the cut is still owed, and
    // made before the file is closed.
    {"EndNotCutAndLineGivenUpIsCutAtTheClose", true,
     [](FakePlatform& fake) {
         fake.FailCall("WriteFile", 2, platform::ErrorDiskFull);
         fake.FailCall("SetEndOfFile", 1, 1);
     },
     "aaaa\r\nbbbb\r\ncc", "aaaa\r\nbbbb\r\n", true},
};

INSTANTIATE_TEST_SUITE_P(TextFile, PartWriteOuts, testing::ValuesIn(PartWriteOutCases),
                         [](const testing::TestParamInfo<PartWriteOutCase>& info) {
                             return info.param.Name;
                         });

// A fatal end gives up a line just put and a file that holds nothing; a
// file that holds any byte, taken or waiting, stays as it is.
TEST_F(TextFileTest, OnlyAFileThatHoldsNothingIsRemoved) {
    TextFile file;
    file.Bind("f");
    Unchecked(file.CreateForWriting());
    Unchecked(file.WriteLine("name"));
    // Only the exact whole line waiting, with nothing written yet, counts; the prefix "nam" does
    // not match.
    EXPECT_FALSE(WaitsAsOnlyLine(file, "nam"));
    EXPECT_TRUE(WaitsAsOnlyLine(file, "name"));
    // "name" is still waiting, so the file holds a byte and is neither removed nor closed.
    EXPECT_FALSE(RemoveIfEmpty(file));
    Unchecked(file.WriteOut());
    // Once written out, the file holds bytes on disk, so even an empty line no longer counts as
    // its only line.
    EXPECT_FALSE(WaitsAsOnlyLine(file, ""));
    EXPECT_FALSE(RemoveIfEmpty(file));
    EXPECT_EQ(fake.Files.count("f"), 1u);
    EXPECT_TRUE(file.IsWriting());

    TextFile empty;
    empty.Bind("e");
    Unchecked(empty.CreateForWriting());
    Unchecked(empty.WriteLine("dropped"));
    // Dropping the one waiting line leaves "e" with nothing at all, so RemoveIfEmpty closes and
    // removes it.
    DropWaiting(empty);
    // The fake, as Windows, refuses to remove a file still open.
    EXPECT_TRUE(RemoveIfEmpty(empty));
    EXPECT_EQ(fake.Files.count("e"), 0u);
    EXPECT_EQ(empty.Mode, TextFileMode::Closed);
    Unchecked(file.Close());
    EXPECT_TRUE(fake.OpenHandles.empty());
}

TEST_F(TextFileTest, AFileThatCannotBeRemovedIsStillClosed) {
    // The removal is made to fail with access denied.
    fake.FailCall("DeleteFileA", 1, platform::ErrorAccessDenied);
    TextFile file;
    file.Bind("f");
    Unchecked(file.CreateForWriting());
    // RemoveIfEmpty reports false but must still have closed the handle.
    EXPECT_FALSE(RemoveIfEmpty(file));
    EXPECT_EQ(fake.Files.count("f"), 1u);
    EXPECT_TRUE(fake.OpenHandles.empty());
}

TEST_F(TextFileTest, WriteOutPassesTheLinesOnAndKeepsTheFileOpen) {
    TextFile file;
    file.Bind("f");
    Unchecked(file.CreateForWriting());
    Unchecked(file.WriteLine("a"));
    Unchecked(file.WriteOut());
    EXPECT_EQ(fake.Files["f"], "a\r\n");
    Unchecked(file.WriteOut());  // nothing waiting: no call
    // The second WriteOut found nothing waiting and made no WriteFile call, so only the 3-byte
    // write of "a\r\n" is recorded.
    EXPECT_EQ(fake.WriteSizes, std::vector<uint32_t>{3});
    Unchecked(file.WriteLine("b"));
    Unchecked(file.Close());
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(fake.Files["f"], "a\r\nb\r\n");
}

TEST_F(TextFileTest, AFailingCloseWriteOutStillClosesTheFile) {
    // The write fails with 5, yet the number left is 101, as for every failed write-out in these
    // tests.
    fake.FailCall("WriteFile", 1, 5);
    TextFile file;
    file.Bind("f");
    Unchecked(file.CreateForWriting());
    Unchecked(file.WriteLine("a"));
    Unchecked(file.Close());
    EXPECT_EQ(PendingIoError, 101);
    EXPECT_EQ(file.Mode, TextFileMode::Closed);
    EXPECT_TRUE(fake.OpenHandles.empty());
}

TEST_F(TextFileTest, AReadErrorIsReported) {
    fake.Files["f"] = "abc";
    // The read fails with 21, which MapWin32Error turns into 152.
    fake.FailCall("ReadFile", 1, 21);
    TextFile file;
    file.Bind("f");
    Unchecked(file.OpenForReading());
    EXPECT_FALSE(Unchecked(file.Load(0)));
    EXPECT_EQ(PendingIoError, 152);
    PendingIoError = 0;
    Unchecked(file.Close());
}

TEST_F(TextFileTest, ABrokenPipeIsTheEndOfTheData) {
    fake.Files["f"] = "abc";
    // A broken pipe ends the data: Load returns false and leaves no number.
    fake.FailCall("ReadFile", 1, platform::ErrorBrokenPipe);
    TextFile file;
    file.Bind("f");
    Unchecked(file.OpenForReading());
    EXPECT_FALSE(Unchecked(file.Load(0)));
    EXPECT_EQ(PendingIoError, 0);
    Unchecked(file.Close());
}

TEST_F(TextFileTest, SlashesBecomeBackslashesWhereTheSystemWantsThem) {
    // The fake holds the file only under the backslash name, so the open succeeds only if the
    // slash was converted; Name then holds that converted form.
    fake.UseBackslashes = true;
    fake.Files["dir\\f"] = "x";
    TextFile file;
    file.Bind("dir/f");
    Unchecked(file.OpenForReading());
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(file.Name, "dir\\f");
    Unchecked(file.Close());
}

TEST_F(TextFileTest, BindingAnOpenFileWritesItOutAndClosesIt) {
    TextFile file;
    file.Bind("first");
    Unchecked(file.CreateForWriting());
    Unchecked(file.WriteLine("kept"));
    // Rebinding writes out "kept\r\n" and closes the first file without leaving a number.
    file.Bind("second");
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(fake.Files["first"], "kept\r\n");
    EXPECT_TRUE(fake.OpenHandles.empty());
}

TEST_F(TextFileTest, AFailedWriteOutAtBindIsLeftForTheNextOpen) {
    TextFile file;
    file.Bind("first");
    Unchecked(file.CreateForWriting());
    Unchecked(file.WriteLine("kept"));
    // The write-out that Bind makes fails, and its 101 stays pending.
    fake.FailCall("WriteFile", 1, platform::ErrorDiskFull);
    file.Bind("second");
    // The pending 101 makes this create do nothing, so the file stays Closed and no handle is
    // opened.
    Unchecked(file.CreateForWriting());
    EXPECT_EQ(PendingIoError, 101);
    EXPECT_EQ(file.Mode, TextFileMode::Closed);
    EXPECT_TRUE(fake.OpenHandles.empty());
}

// In the order they were opened: the file that names the others first, while
// the disk may still take it.
TEST_F(TextFileTest, WriteOutOpenFilesSavesEveryOpenFileInTheOrderOfOpening) {
    TextFile a, b, input;
    fake.Files["in"] = "x";
    input.Bind("in");
    Unchecked(input.OpenForReading());
    a.Bind("a");
    Unchecked(a.CreateForWriting());
    Unchecked(a.WriteLine("1"));
    b.Bind("b");
    Unchecked(b.CreateForWriting());
    Unchecked(b.WriteLine("2"));
    // Clearing the log leaves only the calls the write-out makes.
    fake.Log.clear();
    WriteOutOpenFiles();
    EXPECT_EQ(fake.Files["a"], "1\r\n");
    EXPECT_EQ(fake.Files["b"], "2\r\n");
    std::vector<std::string> writes;
    for (const std::string& entry : fake.Log) {
        // rfind with position 0 matches only entries that start with "WriteFile".
        if (entry.rfind("WriteFile", 0) == 0) writes.push_back(entry);
    }
    // "a" goes out before "b", in the order of opening; the input opened for reading is closed but
    // makes no write.
    EXPECT_EQ(writes, (std::vector<std::string>{"WriteFile a 3", "WriteFile b 3"}));
    EXPECT_TRUE(fake.OpenHandles.empty());
    // Each written-out file is left Closed as well as its handle released.
    EXPECT_EQ(a.Mode, TextFileMode::Closed);
}

TEST_F(TextFileTest, AnEmptyNameMeansTheStandardStreams) {
    TextFile file;
    file.Bind("");
    Unchecked(file.CreateForWriting());
    // With an empty name, creating for writing uses the fake's standard output handle.
    EXPECT_EQ(file.Handle, fake.GetStdHandle(platform::StdStream::Output));
    Unchecked(file.Close());
    EXPECT_EQ(PendingIoError, 0);
}

}  // namespace
