#include "launcher/launcher.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "runtime/errors.h"
#include "runtime/text_file.h"

namespace {

// Taken from the root key HKEY_CURRENT_USER: the leading backslash says so.
constexpr std::string_view SetupKeyPath = "\\Software\\Ormu6";
constexpr char SetupValueName[] = "SetupPath";
constexpr std::string_view ProgramFileName = "Ormu.Exe";
constexpr std::string_view ImportSwitch = "-i@";
constexpr std::string_view ProgramPathQuote = "\"";
constexpr std::string_view CommandLineGap = "  ";
// The exit code that GetExitCodeProcess gives for a process still running.
constexpr uint32_t StillActiveCode = 259;
constexpr uint32_t LowByte = 0xFF;

constexpr std::string_view RegistryErrorKind = "EREGISTRYEXCEPTION";
// The messages of the registry errors, with the value's name in them: texts
// that users and support already know, kept byte for byte. Whole texts, so
// that a raise builds nothing and its return point follows it in the
// procedure that raised.
constexpr std::string_view InvalidTypeMessage = "Invalid registry data type: \"SetupPath\"";
constexpr std::string_view NoDataMessage = "Failed to get data for value \"SetupPath\"";

// The registry key of the setup folder, open for as long as this lives, so
// that it is closed on every way out, a registry error included. It is
// opened for reading only: nothing is ever written to it, so a key that the
// user may read but not change serves as well.
class SetupKey {
public:
    SetupKey() {
        const std::string_view belowRoot = SetupKeyPath.substr(1);
        isOpen_ = platform::Current().RegOpenKeyExA(std::string(belowRoot).c_str(), &key_) ==
                  platform::ErrorSuccess;
    }
    ~SetupKey() {
        if (isOpen_) platform::Current().RegCloseKey(key_);
    }
    SetupKey(const SetupKey&) = delete;
    SetupKey& operator=(const SetupKey&) = delete;

    bool IsOpen() const { return isOpen_; }
    platform::Handle Key() const { return key_; }

private:
    platform::Handle key_ = platform::InvalidHandle;
    bool isOpen_ = false;
};

bool IsStringType(uint32_t type) {
    return type == platform::RegSz || type == platform::RegExpandSz;
}

// The folder as the system holds it, in UTF-16, in the ANSI form in which
// the form program is looked for and started.
std::string AnsiFolder(std::u16string_view text) {
    std::string folder;
    const uint32_t error = platform::Current().AnsiPath(text, &folder);
    // A folder that the code page cannot write, and that has no short name
    // it can, would have the form program found under a look-alike name.
    if (error == platform::ErrorNoUnicodeTranslation) RaiseNumberedError(MapWin32Error(error));
    // A folder that is not there holds no form program.
    return error == 0 ? folder : std::string();
}

}  // namespace

std::string ReadSetupPath() {
    const SetupKey setupKey;
    if (!setupKey.IsOpen()) return std::string();

    platform::Platform& system = platform::Current();
    uint32_t type = platform::RegNone;
    uint32_t size = 0;
    // A missing value, like any failure to learn type and size, counts as
    // one of no type: it gets the same report as a value that is no string.
    if (system.RegQueryValueExW(setupKey.Key(), SetupValueName, &type, nullptr, &size) !=
        platform::ErrorSuccess) {
        type = platform::RegNone;
        size = 0;
    }
    // Raised here, so that the report's address lies in this procedure.
    if (!IsStringType(type)) RaiseError(RegistryErrorKind, InvalidTypeMessage);
    if (size == 0) return std::string();

    std::vector<uint8_t> data(size);
    if (system.RegQueryValueExW(setupKey.Key(), SetupValueName, &type, data.data(), &size) !=
        platform::ErrorSuccess) {
        RaiseError(RegistryErrorKind, NoDataMessage);
    }
    // The last unit is taken for the terminating zero, whether it is one or
    // not: a value stored without it loses its last character. An odd byte
    // at the end is part of no unit. Nothing else is changed; %NAME% in an
    // expandable string stays as it is.
    const size_t units = std::min<size_t>(size, data.size()) / sizeof(char16_t);
    std::u16string text(units == 0 ? 0 : units - 1, u'\0');
    std::memcpy(&text[0], data.data(), text.size() * sizeof(char16_t));
    return AnsiFolder(text);
}

bool EntryExists(const std::string& path) {
    platform::Platform& system = platform::Current();
    const platform::Handle search = system.FindFirstFileA(path.c_str());
    if (search == platform::InvalidHandle) return false;
    system.FindClose(search);
    return true;
}

std::string BuildCommandLine(std::string_view programPath, std::string_view parameterText) {
    // Neither part is ever cut: a long path keeps both its quotes and the
    // parameter text its closing quote, whatever their lengths.
    std::string commandLine;
    const bool needsQuotes = programPath.find('"') == std::string_view::npos;
    if (needsQuotes) commandLine += ProgramPathQuote;
    commandLine += programPath;
    if (needsQuotes) commandLine += ProgramPathQuote;
    commandLine += CommandLineGap;
    commandLine += parameterText;
    return commandLine;
}

uint32_t RunAndWait(const std::string& commandLine) {
    platform::Platform& system = platform::Current();
    platform::ProcessInfo started;
    // A program that cannot be started counts as one that cannot be found,
    // so that a failed start never looks like success to the caller.
    if (!system.CreateProcessA(commandLine.c_str(), &started)) return ProgramNotFoundStatus;
    system.CloseHandle(started.Thread);

    uint32_t status = WaitFailedStatus;
    uint32_t exitCode = 0;
    // An exit code that cannot be read after the wait is as unknown as the
    // end of a failed wait, and is reported the same way.
    if (system.WaitForSingleObject(started.Process) != platform::WaitFailed &&
        system.GetExitCodeProcess(started.Process, &exitCode)) {
        status = exitCode;
    }
    system.CloseHandle(started.Process);
    return status;
}

uint32_t LaunchImport(std::string_view listFileName) {
    const std::string setupFolder = ReadSetupPath();
    if (setupFolder.empty()) return ProgramNotFoundStatus;

    // No separator is put in: the folder is expected to end with one.
    const std::string programPath = setupFolder + std::string(ProgramFileName);
    if (!EntryExists(programPath)) return ProgramNotFoundStatus;

    // The list file's name in quotes that the form program's start-up code
    // reads back as exactly that name, whatever bytes it holds.
    std::string parameterText(ImportSwitch);
    parameterText += platform::Current().QuotedArgument(listFileName);
    // The exit code is passed on whole; where the system keeps only its low
    // byte, that is what the caller sees. STILL_ACTIVE alone is passed on as
    // its low byte: a caller that polls for this process's exit code would
    // take it for "still running" and wait for ever.
    const uint32_t status = RunAndWait(BuildCommandLine(programPath, parameterText));
    return status == StillActiveCode ? status & LowByte : status;
}
