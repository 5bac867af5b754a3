/*
 * Checks the fatal-error path of the runtime against the fake platform. ReportUnhandled turns a
 * numbered error into a four-line box, writes out open text files, and ends the process with 217;
 * the fake shows that end as a thrown FakeExit. IoCheck raises the pending I/O number as a
 * FatalError and clears it. FaultNumber and the installed fault filter map processor exception
 * codes onto those numbers. ErrorBox gathers text into boxes of at most 1024 characters. Each test
 * starts from ResetProcessState with the fake installed for the fixture's lifetime.
 */
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "runtime/error_box.h"
#include "runtime/errors.h"
#include "runtime/process.h"
#include "runtime/text_file.h"
#include "tests/fake_platform.h"
#include "tests/unchecked_io.h"

namespace {

class ErrorsTest : public testing::Test {
protected:
    void SetUp() override { ResetProcessState(); }

    // Runs `report` to its end; the status it ended with.
    template <typename F>
    uint32_t EndsWith(F report) {
        // A report that returns instead of throwing FakeExit is recorded as a failure and gives 0.
        try {
            report();
        } catch (const FakeExit& exit) {
            return exit.Status;
        }
        ADD_FAILURE() << "did not end the process";
        return 0;
    }

    // The fake is declared before installed_, so it is built before the ScopedPlatform installs it
    // and outlives its removal.
    FakePlatform fake;
    platform::ScopedPlatform installed_{fake};
};

struct ReportCase {
    uint16_t Number;
    const char* SecondLine;
};

class Reports : public ErrorsTest, public testing::WithParamInterface<ReportCase> {};

// The box holds the address with 0x and eight digits, then kind and message, then the address
// indented by two spaces, then a blank line.
TEST_P(Reports, ShowTheirFourLinesInOneBox) {
    uint32_t status =
        EndsWith([] { ReportUnhandled(NumberedError(GetParam().Number, 0x004A1B2C)); });
    EXPECT_EQ(status, 217u);
    ASSERT_EQ(fake.Boxes.size(), 1u);
    EXPECT_EQ(fake.Boxes[0].Caption, "Error");
    EXPECT_EQ(fake.Boxes[0].Text,
              std::string("An unhandled exception occurred at 0x004A1B2C :\r\n") +
                  GetParam().SecondLine + "\r\n  0x004A1B2C\r\n\r\n");
}

// Numbers outside the known set are shown with at least three digits, so 53 gives "053" and 1117
// stays "1117". Numbers 1 and 203 both give the out-of-memory line.
INSTANTIATE_TEST_SUITE_P(
    Errors, Reports,
    testing::Values(ReportCase{2, "EINOUTERROR : File not found"},
                    ReportCase{3, "EINOUTERROR : Invalid filename"},
                    ReportCase{5, "EINOUTERROR : Access denied"},
                    ReportCase{101, "EINOUTERROR : Disk Full"},
                    ReportCase{103, "EINOUTERROR : File not open"},
                    ReportCase{106, "EINOUTERROR : Invalid input"},
                    ReportCase{150, "EXCEPTION : Unknown Run-Time error : 150"},
                    ReportCase{53, "EXCEPTION : Unknown Run-Time error : 053"},
                    ReportCase{1117, "EXCEPTION : Unknown Run-Time error : 1117"},
                    ReportCase{123, "EXCEPTION : Unknown Run-Time error : 123"},
                    ReportCase{206, "EOVERFLOW : Floating point underflow"},
                    ReportCase{205, "EOVERFLOW : Floating point overflow"},
                    ReportCase{1, "EOUTOFMEMORY : Out of memory"},
                    ReportCase{203, "EOUTOFMEMORY : Out of memory"},
                    ReportCase{216, "EACCESSVIOLATION : Access violation"},
                    ReportCase{202, "EXCEPTION : Unknown Run-Time error : 202"}),
    [](const testing::TestParamInfo<ReportCase>& info) {
        // ReportCase has no name field, so each case is named after its number.
        return "Number" + std::to_string(info.param.Number);
    });

// 0xABCDEF is padded to eight digits. The 35-character lead-in, the 10-character address and " :"
// make 47 characters, and the 48th is the "\r".
TEST_F(ErrorsTest, AnAddressIsEightUpperCaseDigits) {
    EndsWith([] { ReportUnhandled(NumberedError(2, 0xABCDEF)); });
    ASSERT_EQ(fake.Boxes.size(), 1u);
    EXPECT_EQ(fake.Boxes[0].Text.substr(0, 48),
              "An unhandled exception occurred at 0x00ABCDEF :\r");
}

// IoCheck has one form for an outcome and one for an answer. When nothing is pending, the answer's
// bool is passed on unchanged. With 5 pending it throws, and the pending number is still cleared.
TEST_F(ErrorsTest, IoCheckRaisesThePendingNumberAndClearsIt) {
    PendingIoError = 0;
    EXPECT_NO_THROW(IoCheck(IoOutcome{}));
    // With nothing pending, an operation's answer is passed on unchanged.
    EXPECT_TRUE(IoCheck(IoAnswer{true}));
    EXPECT_FALSE(IoCheck(IoAnswer{false}));
    PendingIoError = 5;
    try {
        IoCheck(IoAnswer{true});
        FAIL() << "no error raised";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.KindName, "EINOUTERROR");
        EXPECT_STREQ(error.Message, "Access denied");
        EXPECT_NE(error.Address, 0u);
    }
    EXPECT_EQ(PendingIoError, 0);
}

// The line is accepted but only buffered when the report runs; the report still writes it to "f"
// and closes the handle before the process ends.
TEST_F(ErrorsTest, AReportWritesOutOpenFilesFirst) {
    TextFile file;
    file.Bind("f");
    IoCheck(file.CreateForWriting());
    IoCheck(file.WriteLine("accepted"));
    EndsWith([] { ReportUnhandled(NumberedError(101, 0)); });
    EXPECT_EQ(fake.Files["f"], "accepted\r\n");
    EXPECT_TRUE(fake.OpenHandles.empty());
}

TEST_F(ErrorsTest, ProcessorFaultsBecomeTheirErrors) {
    struct Case {
        uint32_t Code;
        uint16_t Number;
    };
    // Two of these codes share 217, and a code with no number of its own maps to 0.
    for (Case c : std::vector<Case>{{0xC0000005, 216},
                                    {0xC0000094, 200},
                                    {0xC00000FD, 202},
                                    {0xC0000093, 206},
                                    {0xC0000091, 205},
                                    {0xC000008C, 201},
                                    {0x80000004, 217},
                                    {0xC0000095, 215},
                                    {0xC0000090, 207},
                                    {0xC0000096, 217},
                                    {0x40010005, 0},
                                    {0xC0000135, 0}}) {
        EXPECT_EQ(FaultNumber(c.Code), c.Number) << std::hex << c.Code;
    }
}

TEST_F(ErrorsTest, TheFaultFilterReportsAnAccessViolation) {
    ASSERT_NE(fake.FaultFilter, nullptr);
    platform::FaultHandler filter = fake.FaultFilter;
    // The filter returns false for a code whose number is 0, so that fault is not reported. For
    // 0xC0000005 it reports at the fault's own address and ends with 217.
    EXPECT_FALSE(filter(0x40010005, 0x10, true));  // not a fault the program reports
    uint32_t status = EndsWith([filter] { filter(0xC0000005, 0x1234, true); });
    EXPECT_EQ(status, 217u);
    ASSERT_EQ(fake.Boxes.size(), 1u);
    EXPECT_NE(fake.Boxes[0].Text.find("EACCESSVIOLATION : Access violation\r\n  0x00001234"),
              std::string::npos);
    // Kept to the end: a fault on another thread meanwhile ends with 217 too.
    EXPECT_NE(fake.FaultFilter, nullptr);
}

TEST_F(ErrorsTest, EndProcessPassesTheWholeStatusAndShowsNothingWhenNothingIsPending) {
    // The status arrives whole, 256 rather than a truncated byte, and no box appears because
    // nothing is pending.
    EXPECT_EQ(EndsWith([] { EndProcess(256); }), 256u);
    EXPECT_TRUE(fake.Boxes.empty());
}

// Lines gather with CRLF until a blank line shows the box, its own CRLF included. Close shows
// whatever remains, here "tail" with no line end.
TEST_F(ErrorsTest, ErrorBoxShowsAtABlankLineOrAtClose) {
    ErrorBox::WriteLine("one");
    ErrorBox::WriteLine("two");
    EXPECT_TRUE(fake.Boxes.empty());
    ErrorBox::WriteLine("");
    ASSERT_EQ(fake.Boxes.size(), 1u);
    EXPECT_EQ(fake.Boxes[0].Text, "one\r\ntwo\r\n\r\n");
    ErrorBox::Write("tail");
    ErrorBox::Close();
    ASSERT_EQ(fake.Boxes.size(), 2u);
    EXPECT_EQ(fake.Boxes[1].Text, "tail");
}

TEST_F(ErrorsTest, ErrorBoxShowsAFullBoxAndTheRestInALaterOne) {
    // The first 1024 characters fill a box, which is shown at once; the remaining 10 wait for
    // Close.
    ErrorBox::Write(std::string(1034, 'a'));
    ASSERT_EQ(fake.Boxes.size(), 1u);
    EXPECT_EQ(fake.Boxes[0].Text, std::string(1024, 'a'));
    ErrorBox::Close();
    ASSERT_EQ(fake.Boxes.size(), 2u);
    EXPECT_EQ(fake.Boxes[1].Text, std::string(10, 'a'));
}

TEST_F(ErrorsTest, ErrorBoxLosesThePartOfAChunkThatOverflows) {
    // Text reaches the box in chunks of up to 256 characters; after a short
    // line, the fourth full chunk crosses 1024 and loses its last five.
    ErrorBox::WriteLine("abc");
    // The box then holds 5 + 1019 = 1024 characters. The five lost characters are dropped rather
    // than kept, so Close shows no second box.
    ErrorBox::Write(std::string(1024, 'x'));
    ErrorBox::Close();
    ASSERT_EQ(fake.Boxes.size(), 1u);
    EXPECT_EQ(fake.Boxes[0].Text, "abc\r\n" + std::string(1019, 'x'));
}

}  // namespace
