// Where the usage text and a report go: a box where a person can see one,
// standard error where it is a file or a pipe, or where no box can be seen.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "tests/run_in_process.h"

namespace {

using platform::FileType;

constexpr uint32_t Visible = platform::WindowStationVisible;
constexpr uint32_t Unseen = 0;

struct Station {
    const char* Name;
    uint32_t Flags;
    bool QueryFails;
    bool HasStandardError;
    FileType StandardErrorType;
    bool BoxShown;
    bool TextOnStandardError;
};

const Station Stations[] = {
    {"VisibleWithAConsole", Visible, false, true, FileType::Char, true, false},
    {"VisibleWithAFile", Visible, false, true, FileType::Disk, true, true},
    {"VisibleWithAPipe", Visible, false, true, FileType::Pipe, true, true},
    {"VisibleWithoutStandardError", Visible, false, false, FileType::Unknown, true, false},
    {"UnseenWithAConsole", Unseen, false, true, FileType::Char, false, true},
    {"UnseenWithAFile", Unseen, false, true, FileType::Disk, false, true},
    {"UnseenWithoutStandardError", Unseen, false, false, FileType::Unknown, false, false},
    // A station that cannot be asked about counts as one a person sees.
    {"QueryFailsWithAConsole", Unseen, true, true, FileType::Char, true, false},
    {"QueryFailsWithAFile", Unseen, true, true, FileType::Disk, true, true},
};

struct Run {
    const char* Name;
    std::vector<std::string> Arguments;
    uint32_t Status;
    std::string TextStart;  // of the box, and of what standard error holds
    std::string Caption;
};

const Run Runs[] = {
    {"Usage", {"formsplit"}, 0, UsageText, UsageCaption},
    {"Report", {"formsplit", "missing.xml"}, 217, "An unhandled exception occurred at 0x", "Error"},
};

class UserMessages : public testing::TestWithParam<std::tuple<Station, Run>> {};

TEST_P(UserMessages, GoWhereSomeoneCanReadThem) {
    const auto& [station, run] = GetParam();
    FakePlatform fake;
    fake.WindowStationFlags = station.Flags;
    if (station.QueryFails) fake.FailCall("GetWindowStationFlags", 1, 5);
    fake.HasStandardError = station.HasStandardError;
    fake.StandardErrorType = station.StandardErrorType;

    EXPECT_EQ(RunInProcess(fake, run.Arguments), run.Status);

    std::string shown;
    if (station.BoxShown) {
        ASSERT_EQ(fake.Boxes.size(), 1u);
        EXPECT_EQ(fake.Boxes[0].Caption, run.Caption);
        shown = fake.Boxes[0].Text;
        EXPECT_EQ(shown.rfind(run.TextStart, 0), 0u) << shown;
    } else {
        EXPECT_TRUE(fake.Boxes.empty());
    }
    if (station.TextOnStandardError) {
        EXPECT_EQ(fake.StandardError.rfind(run.TextStart, 0), 0u) << fake.StandardError;
        // The box's text whole, byte for byte.
        if (station.BoxShown) {
            EXPECT_EQ(fake.StandardError, shown);
        }
    } else {
        EXPECT_EQ(fake.StandardError, "");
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

}  // namespace
