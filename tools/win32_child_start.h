// What the test helpers that run a program for run.sh share: the command
// line they are given after their own arguments, which is passed on as it
// stands (no argument is split out and joined again, so quotes and the
// characters between them reach the program unchanged), and the standard
// handles that they hand on to it, and how they start it and wait for it.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cwctype>

// The text after the first token of `line` (quotes group blanks into the
// token), with the blanks after it skipped.
inline const wchar_t* AfterToken(const wchar_t* line) {
    bool quoted = false;
    for (; *line != L'\0' && (quoted || !std::iswspace(*line)); ++line) {
        if (*line == L'"') quoted = !quoted;
    }
    while (std::iswspace(*line)) ++line;
    return line;
}

// A standard handle of this process, made inheritable so that a program
// started with bInheritHandles gets it.
inline HANDLE InheritableStdHandle(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

// A startup record that gives the program this process's standard handles.
inline STARTUPINFOW StartupWithOwnStdHandles() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = InheritableStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = InheritableStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = InheritableStdHandle(STD_ERROR_HANDLE);
    return startup;
}

// The status of a program that cannot be started.
constexpr int ChildStartFailed = 1;

// Runs the command line as it stands, with `startup` and inheritance, and
// waits for it at most `limit` milliseconds. Gives its exit code;
// ChildStartFailed when it cannot be started, and ERROR_TIMEOUT when it is
// still running at the limit, where it is ended. A line on standard output,
// headed by `tool`, says which of the two happened.
inline int RunChild(const char* tool, wchar_t* commandLine, STARTUPINFOW& startup, DWORD limit) {
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("%s: cannot start the program (error %lu)\n", tool, GetLastError());
        return ChildStartFailed;
    }
    CloseHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
        std::printf("%s: still running after %lu ms\n", tool, limit);
        TerminateProcess(process.hProcess, ERROR_TIMEOUT);
        return ERROR_TIMEOUT;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
