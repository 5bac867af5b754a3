// Faults on a thread that closes form files, made by a preloaded library
// (closing_fault_shim.c) in the real executable: each ends with one report
// and 217 within seconds, with the list whole lines naming every form file
// left that holds anything, whatever the main thread was doing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/program/run_program.h"

namespace {

constexpr unsigned TimeLimitSeconds = 10;
constexpr int Forms = 300;  // enough for every thread of the close pool
constexpr char ReportStart[] = "An unhandled exception occurred at 0x";

struct ClosingFault {
    const char* Name;
    const char* Place;  // FORMSPLIT_FAULT of the shim
};

void PrintTo(const ClosingFault& fault, std::ostream* out) {
    *out << fault.Name;
}

class ClosingThreadFaults : public testing::TestWithParam<ClosingFault> {};

std::string SmallForms() {
    std::string batch = "<?xml version='1.0'?>\r\n<nyomtatvanyok>\r\n";
    for (int i = 0; i < Forms; ++i)
        batch += "<nyomtatvany>\r\n<f>" + std::to_string(i) + "</f>\r\n</nyomtatvany>\r\n";
    return batch + "</nyomtatvanyok>\r\n";
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The list is whole lines, each naming a form file that is there, in
// order; every form file that holds anything is named.
void CheckList(const ScratchFolder& folder) {
    const std::string list = ReadFile(folder / "batch.Txt");
    EXPECT_TRUE(list.empty() || (list.size() >= 2 && list.compare(list.size() - 2, 2, "\r\n") == 0))
        << "the list ends inside a line: " << list.substr(list.size() > 40 ? list.size() - 40 : 0);
    std::vector<std::string> listed;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line, '\n');) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        listed.push_back(line);
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "batch%04zu.Xml", i + 1);
        EXPECT_EQ(listed[i], folder / expected) << "line " << i + 1;
        EXPECT_TRUE(Exists(listed[i])) << listed[i];
    }
    for (int number = static_cast<int>(listed.size()) + 1; number <= Forms; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "batch%04d.Xml", number);
        struct stat info;
        if (stat((folder / name).c_str(), &info) == 0) {
            EXPECT_EQ(info.st_size, 0) << name << " holds content and is not listed";
        }
    }
}

// The fault comes at the first close (or lock) of a thread of the pool, in
// the middle of the run and near its end, where the main thread waits for
// the pool's threads. No form program is registered: a run that went on to
// look for it would end with 2.
TEST_P(ClosingThreadFaults, EndInOneReportAnd217LeavingTheListWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    GTEST_SKIP() << "the sanitizers take these faults for their own reports";
#endif
    for (const char* at : {"1", "40", "250"}) {
        SCOPED_TRACE(std::string("at the call numbered ") + at);
        ScratchFolder folder;
        folder.Write("batch.xml", SmallForms());
        RunOptions options;
        options.Environment = {std::string("LD_PRELOAD=") + FORMSPLIT_CLOSING_FAULT_SHIM,
                               std::string("FORMSPLIT_FAULT=") + GetParam().Place,
                               std::string("FORMSPLIT_FAULT_AT=") + at};
        options.TimeLimit = TimeLimitSeconds;

        const ProgramResult result = RunFormsplit({folder / "batch.xml"}, folder.Path(), options);

        EXPECT_EQ(result.Status, 217) << result.Stderr;
        EXPECT_EQ(Occurrences(result.Stderr, ReportStart), 1u) << result.Stderr;
        EXPECT_NE(result.Stderr.find("\r\nEACCESSVIOLATION : Access violation\r\n  0x"),
                  std::string::npos)
            << result.Stderr;
        CheckList(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Program, ClosingThreadFaults,
    testing::Values(ClosingFault{"InTheClose", "close"},
                    ClosingFault{"WithThePoolsLockHeld", "locked"},
                    ClosingFault{"StackOverflowInTheClose", "overflow"},
                    ClosingFault{"InTheCloseAndAgainInTheReport", "close-twice"}),
    [](const testing::TestParamInfo<ClosingFault>& info) { return info.param.Name; });

}  // namespace
