// Where the usage text and a report go. A windowed program: a box where a
// person can see one, standard error where it is a file or a pipe, or where
// no box can be seen. A console program: the console or standard error,
// never a box while it has one. Either program, on a station nobody sees:
// a report to the event log too, the usage text never.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "runtime/user_message.h"
#include "tests/run_in_process.h"

namespace {

using platform::FileType;
using platform::Subsystem;

constexpr uint32_t Visible = platform::WindowStationVisible;
constexpr uint32_t Unseen = 0;

// What a place holds: nothing, or the text (with its caption on a line
// before it, on a console).
enum class Gets { Nothing, Text };

struct Station {
    const char* Name;
    Subsystem LinkedAs;
    uint32_t Flags;
    bool QueryFails;
    bool HasStandardError;
    FileType StandardErrorType;
    bool ConsoleRefuses;  // a character device that is no console (the null device)
    Gets Box;
    Gets Bytes;  // on standard error
    Gets Console;
    Gets Log;  // a report in the event log, with its caption and the batch
};

constexpr Gets No = Gets::Nothing;
constexpr Gets Yes = Gets::Text;
constexpr Subsystem Gui = Subsystem::Gui;
constexpr Subsystem Console = Subsystem::Console;

// clang-format off
const Station Stations[] = {
    {"VisibleWithAConsole",             Gui, Visible, false, true, FileType::Char, false, Yes, No, No, No},
    {"VisibleWithAFile",                Gui, Visible, false, true, FileType::Disk, false, Yes, Yes, No, No},
    {"VisibleWithAPipe",                Gui, Visible, false, true, FileType::Pipe, false, Yes, Yes, No, No},
    {"VisibleWithoutStandardError",     Gui, Visible, false, false, FileType::Unknown, false, Yes, No, No, No},
    {"UnseenWithAConsole",              Gui, Unseen, false, true, FileType::Char, false, No, Yes, No, Yes},
    {"UnseenWithAFile",                 Gui, Unseen, false, true, FileType::Disk, false, No, Yes, No, Yes},
    {"UnseenWithoutStandardError",      Gui, Unseen, false, false, FileType::Unknown, false, No, No, No, Yes},
    // A station that cannot be asked about counts as one a person sees.
    {"QueryFailsWithAConsole",          Gui, Unseen, true, true, FileType::Char, false, Yes, No, No, No},
    {"QueryFailsWithAFile",             Gui, Unseen, true, true, FileType::Disk, false, Yes, Yes, No, No},
    // A console program, seen or not.
    {"ConsoleProgramOnAConsole",        Console, Visible, false, true, FileType::Char, false, No, No, Yes, No},
    {"ConsoleProgramUnseenOnAConsole",  Console, Unseen, false, true, FileType::Char, false, No, No, Yes, Yes},
    {"ConsoleProgramOnTheNullDevice",   Console, Visible, false, true, FileType::Char, true, No, Yes, No, No},
    {"ConsoleProgramWithAFile",         Console, Visible, false, true, FileType::Disk, false, No, Yes, No, No},
    {"ConsoleProgramWithAPipe",         Console, Unseen, false, true, FileType::Pipe, false, No, Yes, No, Yes},
    // Started detached: the box where one is seen, as a windowed program.
    {"ConsoleProgramWithoutStandardError", Console, Visible, false, false, FileType::Unknown, false, Yes, No, No, No},
    {"ConsoleProgramUnseenWithoutStandardError", Console, Unseen, false, false, FileType::Unknown, false, No, No, No, Yes},
};
// clang-format on

struct Run {
    const char* Name;
    std::vector<std::string> Arguments;
    uint32_t Status;
    std::string TextStart;  // of the box, and of what standard error holds
    std::string Caption;
    bool IsReport;  // else the usage text, which is never logged
};

const Run Runs[] = {
    {"Usage", {"formsplit"}, 0, UsageText, UsageCaption, false},
    {"Report",
     {"formsplit", "missing.xml"},
     217,
     "An unhandled exception occurred at 0x",
     "Error",
     true},
};

// Windows-1250 text whose bytes stand for the same code points in Latin-1,
// as characters: the usage text's letters and the reports' are such.
std::u16string Widened(const std::string& text) {
    std::u16string wide;
    for (char c : text) wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

class UserMessages : public testing::TestWithParam<std::tuple<Station, Run>> {};

TEST_P(UserMessages, GoWhereSomeoneCanReadThem) {
    const auto& [station, run] = GetParam();
    FakePlatform fake;
    fake.LinkedAs = station.LinkedAs;
    fake.WindowStationFlags = station.Flags;
    if (station.QueryFails) fake.FailCall("GetWindowStationFlags", 1, 5);
    if (station.ConsoleRefuses) fake.FailCall("WriteConsoleW", 1, 6, true);
    fake.HasStandardError = station.HasStandardError;
    fake.StandardErrorType = station.StandardErrorType;

    EXPECT_EQ(RunInProcess(fake, run.Arguments), run.Status);

    std::string shown;
    if (station.Box == Yes) {
        ASSERT_EQ(fake.Boxes.size(), 1u);
        EXPECT_EQ(fake.Boxes[0].Caption, run.Caption);
        shown = fake.Boxes[0].Text;
        EXPECT_EQ(shown.rfind(run.TextStart, 0), 0u) << shown;
    } else {
        EXPECT_TRUE(fake.Boxes.empty());
    }
    if (station.Bytes == Yes) {
        EXPECT_EQ(fake.StandardError.rfind(run.TextStart, 0), 0u) << fake.StandardError;
        // The box's text whole, byte for byte.
        if (station.Box == Yes) {
            EXPECT_EQ(fake.StandardError, shown);
        }
    } else {
        EXPECT_EQ(fake.StandardError, "");
    }
    if (station.Console == Yes) {
        // The caption on a line, then the text, ended by a line end.
        const std::u16string start = Widened(run.Caption + "\n" + run.TextStart);
        EXPECT_EQ(fake.Console.rfind(start, 0), 0u);
        EXPECT_EQ(fake.Console.back(), u'\n');
    } else {
        EXPECT_EQ(fake.Console, u"");
    }
    if (station.Log == Yes && run.IsReport) {
        // One event: the caption on a line, the report as standard error
        // gets it, and the batch.
        ASSERT_EQ(fake.Events.size(), 1u);
        const std::string& event = fake.Events[0];
        EXPECT_EQ(event.rfind(run.Caption + "\r\n" + run.TextStart, 0), 0u) << event;
        if (station.Bytes == Yes) {
            EXPECT_EQ(event, run.Caption + "\r\n" + fake.StandardError + "Batch: missing.xml");
        }
        EXPECT_EQ(event.substr(event.size() - 20), "\r\nBatch: missing.xml");
    } else {
        EXPECT_TRUE(fake.Events.empty());
    }
}

void PrintTo(const Station& station, std::ostream* out) {
    *out << station.Name;
}

void PrintTo(const Run& run, std::ostream* out) {
    *out << run.Name;
}

INSTANTIATE_TEST_SUITE_P(Stations, UserMessages,
                         testing::Combine(testing::ValuesIn(Stations), testing::ValuesIn(Runs)),
                         [](const testing::TestParamInfo<std::tuple<Station, Run>>& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" +
                                    std::get<1>(info.param).Name;
                         });

// A standard error that refuses every write changes nothing else: the
// report cannot fail.
TEST(UserMessage, AFailingWriteToStandardErrorIsIgnored) {
    FakePlatform fake;
    fake.WindowStationFlags = Unseen;
    fake.FailCall("WriteFile", 1, platform::ErrorDiskFull, true);
    EXPECT_EQ(RunInProcess(fake, {"formsplit", "missing.xml"}), 217u);
    EXPECT_TRUE(fake.Boxes.empty());
    EXPECT_EQ(fake.StandardError, "");
}

// A log that refuses the event, windowed or console, changes nothing: the
// same status and the same text on standard error as when it takes it.
TEST(UserMessage, ALogThatRefusesTheEventChangesNothing) {
    for (Subsystem linkedAs : {Subsystem::Gui, Subsystem::Console}) {
        FakePlatform taking;
        FakePlatform refusing;
        for (FakePlatform* fake : {&taking, &refusing}) {
            fake->LinkedAs = linkedAs;
            fake->WindowStationFlags = Unseen;
            fake->StandardErrorType = FileType::Disk;
        }
        refusing.FailCall("ReportEventA", 1, platform::ErrorAccessDenied, true);
        EXPECT_EQ(RunInProcess(taking, {"formsplit", "missing.xml"}), 217u);
        EXPECT_EQ(RunInProcess(refusing, {"formsplit", "missing.xml"}), 217u);
        EXPECT_EQ(taking.Events.size(), 1u);
        EXPECT_TRUE(refusing.Events.empty());
        EXPECT_EQ(refusing.StandardError, taking.StandardError);
        EXPECT_NE(refusing.StandardError, "");
        EXPECT_TRUE(refusing.Boxes.empty());
    }
}

// What an event holds after the report: the batch named in this run, none
// where none is named (one named in an earlier run is forgotten), and a
// name longer than the log takes cut where the event ends.
TEST(UserMessage, AnEventNamesTheBatchOfItsRun) {
    const std::string report = "An unhandled exception occurred at 0x00000000 :\r\n\r\n";
    const std::string longName(platform::LongestEventText + 10, 'a');
    const struct {
        const char* Batch;  // null: none named
        std::string Event;
    } Cases[] = {
        {"C:\\Data\\batch.xml", "Error\r\n" + report + "Batch: C:\\Data\\batch.xml"},
        {nullptr, "Error\r\n" + report},
        {longName.c_str(),
         ("Error\r\n" + report + "Batch: " + longName).substr(0, platform::LongestEventText)},
    };
    for (const auto& c : Cases) {
        FakePlatform fake;
        fake.WindowStationFlags = Unseen;
        platform::ScopedPlatform installed(fake);
        ResetProcessState();
        if (c.Batch != nullptr) UserMessage::NameBatch(c.Batch);
        UserMessage::ShowReport(report.c_str(), "Error");
        EXPECT_EQ(fake.Events, std::vector<std::string>{c.Event});
    }
}

// On a console the Windows-1250 letters become the characters they stand
// for, those outside Latin-1 too.
TEST(UserMessage, AConsoleGetsTheLettersOfTheCodePage) {
    FakePlatform fake;
    fake.LinkedAs = Subsystem::Console;
    platform::ScopedPlatform installed(fake);
    ResetProcessState();
    UserMessage::Show("\x8A\xF5\xFB\x80 \xE1", "\xC1");
    EXPECT_EQ(fake.Console, u"\u00C1\n\u0160\u0151\u0171\u20AC \u00E1\n");
}

// A notice of the platform's own goes to standard error as it stands,
// whatever the route of the texts: never to a box.
TEST(UserMessage, ANoticeGoesToStandardErrorAlone) {
    for (Subsystem linkedAs : {Subsystem::Gui, Subsystem::Console}) {
        FakePlatform fake;
        fake.LinkedAs = linkedAs;
        platform::ScopedPlatform installed(fake);
        ResetProcessState();
        platform::Notice("formsplit: registry.reg: Is a directory\n");
        EXPECT_EQ(fake.StandardError, "formsplit: registry.reg: Is a directory\n");
        EXPECT_TRUE(fake.Boxes.empty());
        EXPECT_EQ(fake.Console, u"");
    }
}

}  // namespace
