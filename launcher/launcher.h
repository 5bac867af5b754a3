// The import launcher: finds the form program through the current user's
// registry, starts it on the list file with the group-import switch, waits
// for it and gives its exit status for the process to end with. SplitInput
// (driver/driver.cpp) calls LaunchImport once, after the list file is
// closed; the other functions are its steps, public for their tests.
//
// REQUIRES: every form file closed and joined (FinishPoolCloses) before
// LaunchImport: the form program opens them without sharing.
//
// Thread-safety: the main thread only. RunAndWait blocks it until the form
// program ends, without a limit.
// Fatal end: never calls these; the form program is never started after a
// fault. ReadSetupPath raises "EREGISTRYEXCEPTION".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Exit status when the form program cannot be located or cannot be started.
constexpr uint32_t ProgramNotFoundStatus = 2;
// Exit status when waiting for the form program (or asking for its exit
// code) failed.
constexpr uint32_t WaitFailedStatus = 255;

// Runs the form program on the list file and gives the status the process
// ends with; a registry value that cannot be used raises
// "EREGISTRYEXCEPTION" instead.
uint32_t LaunchImport(std::string_view listFileName);

// The folder of the form program from HKEY_CURRENT_USER\Software\Ormu6,
// value "SetupPath", read as the system holds it and given in its ANSI
// form, in which the form program is looked for and started: as it stands,
// or with the short names of folders that the code page cannot write.
// Empty when the key cannot be opened or such a folder is not there; a
// folder that has no ANSI form raises error 1113.
std::string ReadSetupPath();

// Whether a directory entry of any kind has this name.
bool EntryExists(const std::string& path);

// The form program's command line: the program path in double quotes (as it
// stands when it already holds one), two spaces, the parameter text.
std::string BuildCommandLine(std::string_view programPath, std::string_view parameterText);

// Starts the command line and waits for it: the program's exit code,
// ProgramNotFoundStatus when it could not be started, WaitFailedStatus when
// its end could not be awaited.
uint32_t RunAndWait(const std::string& commandLine);
