// The address in the report of a failing check (an I/O check, or a raise
// of the procedure's own): each place of a check gives an address of its
// own, the same in every run, in the procedure that made the check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "tests/program/run_program.h"

namespace {

constexpr char AddressLineStart[] = "An unhandled exception occurred at 0x";

// The address of the report's first line, as its eight digits.
std::string ReportAddress(const ProgramResult& result) {
    const size_t at = result.Stderr.find(AddressLineStart);
    if (at == std::string::npos) return "";
    return result.Stderr.substr(at + sizeof AddressLineStart - 1, 8);
}

// The procedures that hold an address of the executable, innermost first,
// inlined ones included, as addr2line names them, without their parameters
// and ABI tags.
std::vector<std::string> ProceduresAt(const std::string& address) {
    const std::string command = "addr2line -f -i -C -e '" FORMSPLIT_BINARY "' 0x" + address;
    std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> procedures;
    char line[4096];
    // The output alternates a procedure line and a place line.
    for (bool procedureLine = true; output && std::fgets(line, sizeof line, output.get());
         procedureLine = !procedureLine) {
        if (procedureLine) procedures.emplace_back(line, std::strcspn(line, "([\n"));
    }
    return procedures;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The procedures at an address that are formsplit's own: those of the C++
// library, inlined where the call returns (a destructor), left out.
std::vector<std::string> OwnProcedures(const std::vector<std::string>& procedures) {
    std::vector<std::string> own;
    for (const std::string& procedure : procedures) {
        if (procedure.rfind("std::", 0) != 0 && procedure.rfind("__gnu_cxx::", 0) != 0)
            own.push_back(procedure);
    }
    return own;
}

struct FailingCheck {
    const char* Name;
    // Sets up the folder so that this check fails for batch.xml.
    void (*Arrange)(const ScratchFolder&, RunOptions&);
    const char* Report;
    const char* Procedure;  // the one that made the check
    // The check is an IoCheck, inlined in the procedure; else the procedure
    // raises the error itself.
    bool ByIoCheck;
};

// A hundred small forms: small form files, and a list file of 1500 bytes.
void WriteSmallForms(const ScratchFolder& folder) {
    std::vector<std::string> lines = {"<nyomtatvanyok>"};
    for (int i = 0; i < 100; ++i)
        lines.push_back("<nyomtatvany>" + std::to_string(i) + "</nyomtatvany>");
    lines.push_back("</nyomtatvanyok>");
    WriteFile(folder / "batch.xml", Lines(lines));
}

// A registry file that gives SetupPath as a number.
void UseRegistryWithNumericSetupPath(const ScratchFolder& folder, RunOptions& options) {
    WriteFile(folder / ".registry.reg",
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ormu6]\r\n"
              "\"SetupPath\"=dword:00000005\r\n");
    options.Environment.push_back("FORMSPLIT_REGISTRY=" + (folder / ".registry.reg"));
}

const FailingCheck FailingChecks[] = {
    {"InputMissing", [](const ScratchFolder&, RunOptions&) {}, "EINOUTERROR : File not found",
     "SplitInput", true},
    {"ListFileCannotBeCreated",
     [](const ScratchFolder& folder, RunOptions&) {
         WriteSmallForms(folder);
         mkdir((folder / "batch.Txt").c_str(), 0755);
     },
     "EINOUTERROR : Access denied", "SplitInput", true},
    // The list is written out as each form starts, and passes the
    // file-size limit that every form file stays below.
    {"ListFileFullWhenAFormStarts",
     [](const ScratchFolder& folder, RunOptions& options) {
         WriteSmallForms(folder);
         options.FileSizeLimit = 1000;
     },
     "EINOUTERROR : Disk Full", "StartFormFile", true},
    {"FormFileCannotBeCreated",
     [](const ScratchFolder& folder, RunOptions&) {
         WriteSmallForms(folder);
         mkdir((folder / "batch0001.Xml").c_str(), 0755);
     },
     "EINOUTERROR : Access denied", "StartFormFile", true},
    // A line past the header's limit of 1 MiB.
    {"HeaderOverItsLimit",
     [](const ScratchFolder& folder, RunOptions&) {
         std::vector<std::string> lines(1025, std::string(1024, 'h'));
         lines.insert(lines.end(), {"<nyomtatvanyok>", "<nyomtatvany>", "</nyomtatvany>"});
         WriteFile(folder / "batch.xml", Lines(lines));
     },
     "EINOUTERROR : Invalid input", "AddHeaderLine", false},
    {"SetupPathNoString",
     [](const ScratchFolder& folder, RunOptions& options) {
         WriteSmallForms(folder);
         UseRegistryWithNumericSetupPath(folder, options);
     },
     "EREGISTRYEXCEPTION : Invalid registry data type: \"SetupPath\"", "ReadSetupPath", false},
};

TEST(ReportAddress, IsOwnedByEachCheckStableAndInTheProcedureThatChecked) {
    std::set<std::string> seen;
    for (const FailingCheck& check : FailingChecks) {
        SCOPED_TRACE(check.Name);
        std::string addresses[2];
        for (std::string& address : addresses) {
            ScratchFolder folder;
            RunOptions options;
            check.Arrange(folder, options);
            const ProgramResult result = RunFormsplit({"batch.xml"}, folder.Path(), options);
            ASSERT_EQ(result.Status, 217) << result.Stderr;
            ASSERT_NE(result.Stderr.find(check.Report), std::string::npos) << result.Stderr;
            address = ReportAddress(result);
        }
        EXPECT_EQ(addresses[0], addresses[1])
            << "the same place gives the same address in every run";
        EXPECT_TRUE(seen.insert(addresses[0]).second)
            << addresses[0] << " is the address of another check";
        // The innermost procedure is the I/O check itself, inlined, and the
        // next the procedure that made it; or the procedure that raised.
        const std::vector<std::string> procedures = OwnProcedures(ProceduresAt(addresses[0]));
        const size_t made = check.ByIoCheck ? 1 : 0;
        ASSERT_GT(procedures.size(), made) << addresses[0];
        if (check.ByIoCheck) {
            EXPECT_EQ(procedures[0], "IoCheck");
        }
        EXPECT_EQ(procedures[made], check.Procedure) << addresses[0];
    }
}

}  // namespace
