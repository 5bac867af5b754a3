// What the test helpers that run a program for run.sh share: the command
// line they are given after their own arguments, which is passed on as it
// stands (no argument is split out and joined again, so quotes and the
// characters between them reach the program unchanged), and the standard
// handles that they hand on to it.
#pragma once

#include <windows.h>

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
