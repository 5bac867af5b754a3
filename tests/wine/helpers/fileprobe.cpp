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
//
// Exit status: 0, or 2 for bad arguments.
#include <windows.h>

#include <cstdio>
#include <string>

#include "helper.h"

namespace {

constexpr DWORD EverySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Access {
    const char* Name;
    DWORD Rights;
};
// One access of each kind that a share mode can allow or refuse.
constexpr Access Accesses[] = {
    {"read", GENERIC_READ}, {"write", GENERIC_WRITE}, {"delete", DELETE}};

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return Usage("fileprobe <attributes | open> <file>...");
    const std::wstring mode = argv[1];
    void (*probe)(const wchar_t*) = mode == L"attributes" ? PrintAttributes
                                    : mode == L"open"     ? PrintOpenErrors
                                                          : nullptr;
    if (probe == nullptr) return Usage("fileprobe <attributes | open> <file>...");
    for (int i = 2; i < argc; ++i) probe(argv[i]);
    return 0;
}
