// What the Wine suite's test helpers share: how they start, what they give
// back for bad arguments, the command line that some of them pass on, their
// UTF-8 output, and how a helper that runs a program starts it and waits for
// it.
//
// Every helper's entry is wmain(argc, argv), linked with -municode: its
// arguments arrive as the UTF-16 text the caller gave (a box's caption, a
// file name), whatever the ANSI code page.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>

// The statuses that every helper gives for these.
constexpr int ChildStartFailed = 1;  // the program it runs cannot be started
constexpr int BadArguments = 2;

// Says how the helper is called, on standard error.
inline int Usage(const char* synopsis) {
    std::fprintf(stderr, "usage: %s\n", synopsis);
    return BadArguments;
}

// --- Arguments ----------------------------------------------------------------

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

// The command line after the helper's name and its first `count` arguments,
// exactly as it stands: a helper that runs a program passes it on so, with
// no argument split out and joined again, so that quotes and the characters
// between them reach the program unchanged.
inline wchar_t* CommandLineAfter(int count) {
    const wchar_t* line = AfterToken(GetCommandLineW());
    for (; count > 0; --count) line = AfterToken(line);
    return const_cast<wchar_t*>(line);
}

// --- Output -------------------------------------------------------------------

inline std::string Utf8(std::wstring_view text) {
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &bytes[0], size, nullptr, nullptr);
    return bytes;
}

inline void PrintUtf8(std::wstring_view text) {
    const std::string bytes = Utf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// --- Running a program ----------------------------------------------------------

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
