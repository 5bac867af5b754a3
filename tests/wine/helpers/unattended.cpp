// unattended: runs a program as a service or a scheduled task runs it, on
// the desktop of a window station that nobody sees, and waits for it with a
// time limit.
//
//   unattended [--no-standard-error] <milliseconds> <command line>
//
// The command line is everything after the time limit, as it stands. The
// program gets this one's standard handles (with --no-standard-error, the
// null handle for standard error, as a service or a management agent that
// starts programs with null handles gives it) and runs on a new window
// station (CreateWindowStation) and desktop (CreateDesktop), named through
// the lpDesktop of its startup record. Exit status: the program's own; 1460
// (ERROR_TIMEOUT) when it was still running at the time limit, after which
// it is ended; 1 when it cannot be started, 2 for bad arguments. A line on
// standard output says which of the two failures happened.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "helper.h"

namespace {

constexpr char Synopsis[] = "unattended [--no-standard-error] <milliseconds> <command line>";
constexpr wchar_t NoStandardError[] = L"--no-standard-error";
constexpr wchar_t StationName[] = L"formsplit-unattended";
constexpr wchar_t DesktopName[] = L"formsplit-unattended\\hidden";
constexpr wchar_t DesktopOnStation[] = L"hidden";

// A desktop on a new window station that is not the interactive one. The
// process's own station stays its own: only the desktop is made there.
bool MakeUnseenDesktop() {
    const HWINSTA own = GetProcessWindowStation();
    const HWINSTA station = CreateWindowStationW(StationName, 0, WINSTA_ALL_ACCESS, nullptr);
    if (station == nullptr || !SetProcessWindowStation(station)) return false;
    const HDESK desktop =
        CreateDesktopW(DesktopOnStation, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    SetProcessWindowStation(own);
    return desktop != nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool noStandardError = argc > 1 && std::wcscmp(argv[1], NoStandardError) == 0;
    const int limitAt = noStandardError ? 2 : 1;
    if (argc < limitAt + 2) return Usage(Synopsis);
    wchar_t* end = nullptr;
    const unsigned long limit = std::wcstoul(argv[limitAt], &end, 10);
    if (end == argv[limitAt] || *end != L'\0') return Usage(Synopsis);
    wchar_t* commandLine = CommandLineAfter(limitAt);
    if (!MakeUnseenDesktop()) {
        std::printf("unattended: cannot make a window station\n");
        return ChildStartFailed;
    }

    STARTUPINFOW startup = StartupWithOwnStdHandles();
    startup.lpDesktop = const_cast<wchar_t*>(DesktopName);
    if (noStandardError) startup.hStdError = nullptr;
    return RunChild("unattended", commandLine, startup, limit);
}
