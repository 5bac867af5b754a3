// holdfile: holds a file open without sharing while a program runs, as
// another program that has the file open (an editor, a virus scanner, a
// second copy of the program) holds it.
//
//   holdfile [--inheritable] <file> <command line>
//
// Opens the file for reading with share mode 0 (made, empty, where it does
// not exist), then runs the command line after the file as it stands, with
// this one's standard handles, and waits for it. The file is held from
// before the program starts until after it ends, and the program does not
// inherit the handle. With --inheritable the file is made anew and held
// for writing, every sharing allowed, on a handle that the program does
// inherit: a file it holds without having opened it, which a program that
// it starts in turn must not inherit. Exit status: the program's own; 1
// when the file cannot be opened or the program cannot be started, 2 for
// bad arguments. A line on standard output says which of the two failures
// happened.
#include <windows.h>

#include <cstdio>
#include <string>

#include "helper.h"

namespace {

constexpr char Synopsis[] = "holdfile [--inheritable] <file> <command line>";
constexpr wchar_t InheritableOption[] = L"--inheritable";
constexpr DWORD EverySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file held as the option asks: unshared and kept from the program, so
// that it meets the file held by another process; or shared and handed on.
HANDLE Hold(const std::wstring& file, bool inheritable) {
    if (!inheritable) {
        return CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    SECURITY_ATTRIBUTES handedOn{sizeof handedOn, nullptr, TRUE};
    return CreateFileW(file.c_str(), GENERIC_WRITE, EverySharing, &handedOn, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool inheritable = argc > 1 && std::wstring(argv[1]) == InheritableOption;
    const int fileArgument = inheritable ? 2 : 1;
    if (argc <= fileArgument + 1) return Usage(Synopsis);
    const std::wstring file = argv[fileArgument];
    wchar_t* commandLine = CommandLineAfter(fileArgument);

    const HANDLE held = Hold(file, inheritable);
    if (held == INVALID_HANDLE_VALUE) {
        std::printf("holdfile: cannot open the file (error %lu)\n", GetLastError());
        return ChildStartFailed;
    }
    STARTUPINFOW startup = StartupWithOwnStdHandles();
    const int status = RunChild("holdfile", commandLine, startup, INFINITE);
    CloseHandle(held);
    return status;
}
