// Whole runs over the fake platform with names that the ANSI code page
// cannot write: the batch named on the command line as the system holds it,
// and the form program's folder from the registry. The fake's code page
// writes the units up to 0xFF; ő (U+0151) is outside it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "driver/driver.h"
#include "launcher/launcher.h"
#include "platform/platform_wrapper.h"
#include "runtime/errors.h"
#include "tests/run_in_process.h"

namespace {

const std::string WorkedInput =
    "<?xml version='1.0'?>\r\n<nyomtatvanyok>\r\n<nyomtatvany>\r\n<a/>\r\n</nyomtatvany>\r\n</nyomtatvanyok>\r\n";
constexpr char NoAnsiForm[] = "\r\nEXCEPTION : Unknown Run-Time error : 1113\r\n";
constexpr char NoSuchFolder[] = "\r\nEINOUTERROR : Invalid filename\r\n";

struct RunCase {
    const char* Name;
    const char16_t* CommandLine;
    uint32_t Status;
    const char* Report;    // the report's second line, or nullptr for none
    const char* ListFile;  // the list file written, or nullptr where none may be
};

// Each batch lies under its own name and under the look-alike that a
// best-fit conversion would give: C:\Gergo\b.xml for C:\Gergő\b.xml.
const RunCase RunCases[] = {
    {"FolderByItsShortName", u"f \"C:\\Gergő\\b.xml\"", ProgramNotFoundStatus, nullptr,
     "C:\\GERGO~1\\b.Txt"},
    {"NameOutsideTheCodePage", u"f C:\\Data\\bevallás_ő.xml", FatalExitStatus, NoAnsiForm, nullptr},
    {"FolderWithoutShortName", u"f E:\\Gergő\\b.xml", FatalExitStatus, NoAnsiForm, nullptr},
    {"FolderNotThere", u"f \"C:\\Nincs ő\\b.xml\"", FatalExitStatus, NoSuchFolder, nullptr},
    // The name test still comes first: no report for a name that is not a
    // batch's.
    {"NameTestFirst", u"f C:\\Data\\ő.txt", 0, nullptr, nullptr},
    // Only the first argument is used: one after it that cannot be written
    // changes nothing.
    {"FurtherArgumentOutside", u"f C:\\Data\\b.xml ő.xml", ProgramNotFoundStatus, nullptr,
     "C:\\Data\\b.Txt"},
};

class OutsideTheCodePage : public testing::TestWithParam<RunCase> {
protected:
    // The argument table is the process's: the error of a first argument
    // must not reach a test that calls SplitInput itself.
    void TearDown() override { FirstArgumentError = 0; }
};

TEST_P(OutsideTheCodePage, SplitsTheNamedBatchOrNothing) {
    FakePlatform fake;
    fake.WideCommandLine = GetParam().CommandLine;
    fake.ShortPaths = {{u"C:\\Gergő", u"C:\\GERGO~1"}, {u"E:\\Gergő", u"E:\\Gergő"}};
    for (const std::string folder : {"C:\\GERGO~1\\", "C:\\Gergo\\", "E:\\Gergo\\", "C:\\Data\\"}) {
        fake.Files[folder + "b.xml"] = WorkedInput;
    }
    fake.Files["C:\\Data\\bevall\xE1s_o.xml"] = WorkedInput;
    const size_t filesBefore = fake.Files.size();

    EXPECT_EQ(RunInProcess(fake, {}), GetParam().Status);

    if (GetParam().Report != nullptr) {
        ASSERT_EQ(fake.Boxes.size(), 1u);
        EXPECT_NE(fake.Boxes[0].Text.find(GetParam().Report), std::string::npos)
            << fake.Boxes[0].Text;
    } else {
        EXPECT_TRUE(fake.Boxes.empty());
    }
    if (GetParam().ListFile != nullptr) {
        const std::string list = GetParam().ListFile;
        const std::string base = list.substr(0, list.size() - 4);
        EXPECT_EQ(fake.Files[list], base + "0001.Xml\r\n");
        EXPECT_EQ(fake.Files.size(), filesBefore + 2);
    } else {
        EXPECT_EQ(fake.CallsOfKind["CreateFileA"], 0);
        EXPECT_EQ(fake.Files.size(), filesBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Driver, OutsideTheCodePage, testing::ValuesIn(RunCases),
                         [](const testing::TestParamInfo<RunCase>& info) {
                             return info.param.Name;
                         });

// The fake with SetupPath held in UTF-16, as Windows holds it.
class WideSetupPath final : public platform::PlatformWrapper {
public:
    WideSetupPath(FakePlatform& fake, const std::u16string& folder)
        : PlatformWrapper(fake), data_(folder + u'\0') {}

    int32_t RegQueryValueExW(platform::Handle, const char*, uint32_t* type, uint8_t* data,
                             uint32_t* size) override {
        const auto needed = static_cast<uint32_t>(data_.size() * sizeof(char16_t));
        *type = platform::RegSz;
        if (data != nullptr && *size >= needed) std::memcpy(data, data_.data(), needed);
        *size = needed;
        return platform::ErrorSuccess;
    }

private:
    std::u16string data_;
};

struct SetupCase {
    const char* Name;
    const char16_t* SetupPath;
    std::optional<uint32_t> Status;  // none where error 1113 is raised
    const char* Started;             // the form program's command line, or nullptr
};

// The form program lies in C:\Ormu ő\ under the short name C:\ORMU~1\, and
// in the look-alike C:\Ormu o\.
const SetupCase SetupCases[] = {
    {"FolderByItsShortName", u"C:\\Ormu ő\\", 7, "\"C:\\ORMU~1\\Ormu.Exe\"  -i@\"b.Txt\""},
    {"FolderWithoutShortName", u"E:\\Ormu ő\\", std::nullopt, nullptr},
    {"FolderNotThere", u"D:\\Ormu ő\\", ProgramNotFoundStatus, nullptr},
    {"FolderInTheCodePage", u"C:\\Ormu o\\", 7, "\"C:\\Ormu o\\Ormu.Exe\"  -i@\"b.Txt\""},
};

class SetupFolderOutsideTheCodePage : public testing::TestWithParam<SetupCase> {};

TEST_P(SetupFolderOutsideTheCodePage, StartsTheFormProgramThereOrNone) {
    FakePlatform fake;
    fake.KeyExists = true;
    fake.ProgramExitCode = 7;
    fake.ShortPaths = {{u"C:\\Ormu ő", u"C:\\ORMU~1"}, {u"E:\\Ormu ő", u"E:\\Ormu ő"}};
    fake.Files["C:\\ORMU~1\\Ormu.Exe"] = "";
    fake.Files["C:\\Ormu o\\Ormu.Exe"] = "";
    WideSetupPath system(fake, GetParam().SetupPath);
    platform::ScopedPlatform installed(system);

    std::optional<uint32_t> status;
    std::string report;
    try {
        status = LaunchImport("b.Txt");
    } catch (const FatalError& error) {
        report = std::string(error.KindName) + " : " + error.Message;
    }

    EXPECT_EQ(status, GetParam().Status);
    if (!GetParam().Status) {
        EXPECT_EQ(report, "EXCEPTION : Unknown Run-Time error : 1113");
    }
    if (GetParam().Started != nullptr) {
        EXPECT_EQ(fake.StartedCommandLines, std::vector<std::string>{GetParam().Started});
    } else {
        EXPECT_TRUE(fake.StartedCommandLines.empty());
    }
    EXPECT_TRUE(fake.OpenHandles.empty());  // the key is closed on every way out
}

INSTANTIATE_TEST_SUITE_P(Launcher, SetupFolderOutsideTheCodePage, testing::ValuesIn(SetupCases),
                         [](const testing::TestParamInfo<SetupCase>& info) {
                             return info.param.Name;
                         });

}  // namespace
