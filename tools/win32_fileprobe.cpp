// fileprobe: looks at files from another process than the one that writes
// them, for the Wine suite.
//
//   fileprobe attributes <file>...
//       one line a file: "<file> <GetFileAttributesW, hexadecimal>", or
//       "<file> error <n>" where it cannot be had.
//   fileprobe open <file>...
//       one line a file: "<file> read <e> write <e> delete <e>", each <e>
//       the error of opening it for that access with every sharing allowed
//       (0 where it opened), so that only the holder's share mode can refuse.
//   fileprobe hold <file> <command line>
//       creates <file> and keeps it open on an inheritable handle (not a
//       standard one) while it runs the command line, as it stands, with
//       inheritance; ends with the program's exit code.
//
// Exit status otherwise: 0, or 2 for bad arguments, 1 when <file> or the
// program cannot be had.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

constexpr int Failed = 1;
constexpr int BadArguments = 2;
constexpr DWORD EverySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Access {
    const char* Name;
    DWORD Rights;
};
// One access of each kind that a share mode can allow or refuse.
constexpr Access Accesses[] = {
    {"read", GENERIC_READ}, {"write", GENERIC_WRITE}, {"delete", DELETE}};

// The rest of a command line after its first token, blanks skipped.
const wchar_t* AfterToken(const wchar_t* line) {
    bool quoted = false;
    for (; *line != L'\0' && (quoted || !std::iswspace(*line)); ++line) {
        if (*line == L'"') quoted = !quoted;
    }
    while (std::iswspace(*line)) ++line;
    return line;
}

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], size, nullptr, nullptr);
    return bytes;
}

void PrintAttributes(const wchar_t* file) {
    const DWORD attributes = GetFileAttributesW(file);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        std::printf("%s error %lu\n", Utf8(file).c_str(), GetLastError());
    } else {
        std::printf("%s %lX\n", Utf8(file).c_str(), attributes);
    }
}

DWORD OpenError(const wchar_t* file, DWORD rights) {
    const HANDLE opened = CreateFileW(file, rights, EverySharing, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(opened);
    return 0;
}

void PrintOpenErrors(const wchar_t* file) {
    std::printf("%s", Utf8(file).c_str());
    for (const Access& access : Accesses)
        std::printf(" %s %lu", access.Name, OpenError(file, access.Rights));
    std::printf("\n");
}

int Hold(const wchar_t* file, wchar_t* commandLine) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE held = CreateFileW(file, GENERIC_WRITE, EverySharing, &inheritable, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return Failed;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return Failed;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = Failed;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return BadArguments;
    const std::wstring mode = argv[1];
    if (mode == L"hold") {
        wchar_t* commandLine =
            const_cast<wchar_t*>(AfterToken(AfterToken(AfterToken(GetCommandLineW()))));
        return *commandLine == L'\0' ? BadArguments : Hold(argv[2], commandLine);
    }
    void (*probe)(const wchar_t*) = mode == L"attributes" ? PrintAttributes
                                    : mode == L"open"     ? PrintOpenErrors
                                                          : nullptr;
    if (probe == nullptr) return BadArguments;
    for (int i = 2; i < argc; ++i) probe(argv[i]);
    return 0;
}
