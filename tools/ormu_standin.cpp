// ormu_standin: takes the form program's place in tests and demonstrations.
//
//   ormu_standin -i@<list file>
//
// When FORMSPLIT_STANDIN_RECORD names a file, it writes there what it was
// given, one item a line:
//
//   command line=<the command line as the program received it>
//   argv[<i>]=<each argument>
//   (on Windows, how it was started:)
//   startup=flags <dwFlags> show <wShowWindow>   (GetStartupInfoA, decimal)
//   priority=<GetPriorityClass, hexadecimal>
//   current folder=<GetCurrentDirectoryA>
//   environment <name>=<value>   (each variable whose name starts with FORMSPLIT_)
//   inherited=<the files it found open before it opened any, or "none">
//   held=<the list file and the files it names that another process still
//        holds, ", " between them, or "none">
//   list file=<argument 1 without its "-i@">
//   <each line of the list file> exists     (or: missing)
//
// or "list file unreadable" when the list file cannot be opened. The held
// files are found first of all, as the form program opens each listed
// file at its start without sharing it: on Windows an open with share mode
// 0 that fails for a sharing violation, on Linux the exclusive lock that
// stands for it there. It ends
// with the exit code in FORMSPLIT_STANDIN_EXIT (default 0), taken as an
// unsigned 32-bit number, after waiting the milliseconds in
// FORMSPLIT_STANDIN_DELAY (default none).
#ifdef _WIN32
#include <windows.h>
#endif
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char RecordVariable[] = "FORMSPLIT_STANDIN_RECORD";
constexpr char ExitVariable[] = "FORMSPLIT_STANDIN_EXIT";
constexpr char DelayVariable[] = "FORMSPLIT_STANDIN_DELAY";
constexpr std::string_view ImportSwitch = "-i@";

std::string RawCommandLine(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    return GetCommandLineA();
#else
    // Linux hands a program its arguments only: they are joined as a
    // command line would hold them, quotes aside.
    std::string joined;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) joined += ' ';
        joined += argv[i];
    }
    return joined;
#endif
}

void WriteLine(std::FILE* record, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), record);
    std::fputc('\n', record);
}

#ifdef _WIN32
// Handle values are multiples of 4; a process that opened nothing yet holds
// few, all far below this. Each value is asked about, so the scan costs a
// few thousand calls, once.
constexpr uintptr_t HandleScanEnd = 0x4000;
constexpr char VariablePrefix[] = "FORMSPLIT_";

// What a handle found at start-up is: a file (by its name), a pipe or a
// character device; empty for objects that are no file (keys, events, the
// window station, ...) and for folders (its own current folder), which
// every process holds.
std::string FileBehind(HANDLE handle) {
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK: {
            BY_HANDLE_FILE_INFORMATION information;
            if (GetFileInformationByHandle(handle, &information) &&
                (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                return std::string();
            }
            char name[MAX_PATH * 4];
            const DWORD length = GetFinalPathNameByHandleA(handle, name, sizeof name, 0);
            return length > 0 && length < sizeof name ? std::string(name, length) : "a file";
        }
        case FILE_TYPE_PIPE: return "a pipe";
        case FILE_TYPE_CHAR: return "a character device";
        default: return std::string();
    }
}

bool IsStandardHandle(HANDLE handle) {
    for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (GetStdHandle(stream) == handle) return true;
    }
    return false;
}

// The files, pipes and devices open in this process before it opened
// anything itself: those its parent let it inherit. Its standard handles
// do not count: Wine gives a child its parent's standard handles also
// where it inherits nothing.
std::string InheritedFiles() {
    std::string found;
    for (uintptr_t value = 4; value < HandleScanEnd; value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags) || IsStandardHandle(handle)) continue;
        const std::string file = FileBehind(handle);
        if (file.empty()) continue;
        if (!found.empty()) found += ", ";
        found += file;
    }
    return found.empty() ? "none" : found;
}

// How the parent started this process. The handles are looked at first,
// before the record's own file is open.
void RecordStart(std::FILE* record, const std::string& inherited) {
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    // Its cb is this program's own size for it, whatever the parent passed.
    WriteLine(record, "startup=flags " + std::to_string(startup.dwFlags) + " show " +
                          std::to_string(startup.wShowWindow));
    char priority[16];
    std::snprintf(priority, sizeof priority, "%lX",
                  static_cast<unsigned long>(GetPriorityClass(GetCurrentProcess())));
    WriteLine(record, std::string("priority=") + priority);
    char folder[MAX_PATH * 4];
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    WriteLine(record, "current folder=" + std::string(folder, length < sizeof folder ? length : 0));
    for (char** variable = _environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, VariablePrefix, sizeof VariablePrefix - 1) == 0)
            WriteLine(record, std::string("environment ") + *variable);
    }
    WriteLine(record, "inherited=" + inherited);
}
#endif

bool EntryExists(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0;
}

// Whether another process holds the file open, so that an opener that
// shares nothing is refused.
bool IsHeld(const std::string& name) {
#ifdef _WIN32
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
#else
    const int file = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool held = flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(file);
    return held;
#endif
}

// The lines of the list file, which end in CR LF or LF; false when it
// cannot be read.
bool ReadList(const std::string& listFileName, std::vector<std::string>& lines) {
    std::FILE* list = std::fopen(listFileName.c_str(), "rb");
    if (list == nullptr) return false;
    std::string line;
    int c;
    while ((c = std::fgetc(list)) != EOF || !line.empty()) {
        if (c != EOF && c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
        if (c == EOF) break;
    }
    std::fclose(list);
    return true;
}

// The list file and each file it names that is held, or "none".
std::string HeldFiles(const std::string& listFileName, const std::vector<std::string>& listed) {
    std::string held = IsHeld(listFileName) ? listFileName : "";
    for (const std::string& name : listed) {
        if (!IsHeld(name)) continue;
        if (!held.empty()) held += ", ";
        held += name;
    }
    return held.empty() ? "none" : held;
}

void Record(const char* recordName, int argc, char** argv) {
    std::string_view listArgument = argc > 1 ? argv[1] : "";
    if (listArgument.substr(0, ImportSwitch.size()) == ImportSwitch)
        listArgument.remove_prefix(ImportSwitch.size());
    const std::string listFileName(listArgument);
    std::vector<std::string> listed;
    const bool listRead = ReadList(listFileName, listed);
    const std::string held = HeldFiles(listFileName, listed);
#ifdef _WIN32
    const std::string inherited = InheritedFiles();
#endif
    std::FILE* record = std::fopen(recordName, "wb");
    if (record == nullptr) return;
    WriteLine(record, "command line=" + RawCommandLine(argc, argv));
    for (int i = 0; i < argc; ++i) WriteLine(record, "argv[" + std::to_string(i) + "]=" + argv[i]);
#ifdef _WIN32
    RecordStart(record, inherited);
#endif
    WriteLine(record, "held=" + held);
    WriteLine(record, "list file=" + listFileName);
    if (!listRead) WriteLine(record, "list file unreadable");
    for (const std::string& name : listed)
        WriteLine(record, name + (EntryExists(name) ? " exists" : " missing"));
    std::fclose(record);
}

uint32_t NumberIn(const char* variable) {
    const char* text = std::getenv(variable);
    return text == nullptr ? 0 : static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

// A form program that takes its time, as a real one does.
void Delay() {
    const uint32_t milliseconds = NumberIn(DelayVariable);
    if (milliseconds == 0) return;
#ifdef _WIN32
    Sleep(milliseconds);
#else
    usleep(static_cast<useconds_t>(milliseconds) * 1000);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* recordName = std::getenv(RecordVariable)) Record(recordName, argc, argv);
    Delay();
#ifdef _WIN32
    // The whole 32-bit code, which Windows passes on unchanged.
    ExitProcess(NumberIn(ExitVariable));
#else
    return static_cast<int>(NumberIn(ExitVariable) & 0xFF);
#endif
}
