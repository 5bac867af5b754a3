// The program driver: the argument table, the usage message and the run
// sequence that feeds the splitter and hands the list file to the launcher.
// RunProgram is the whole life of the process; main() calls it once.
//
// Thread-safety: everything here runs on the main thread. ArgumentTable is
// process-wide, filled by BuildArgumentTable at start-up and only read
// after; SplitInput and Main run once a process (a test runs them again
// only after ResetProcessState). The usage texts are constant data, readable
// from anywhere.
//
// Fatal end: may not call any of these. An error raised inside Main or
// SplitInput unwinds to RunToEnd (runtime/process.h), which reports it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Entry 0 is the program's own path; entries 1..n the command-line tokens
// after the program's name, as given.
extern std::vector<std::string> ArgumentTable;
// The Win32 error that kept entry 1 from an ANSI form of its path, taken
// from the command line as the system holds it (ERROR_NO_UNICODE_TRANSLATION,
// or why a folder's short name could not be had); 0 when it has one. A
// split run ends with its report once the name has passed the name test.
extern uint32_t FirstArgumentError;
int32_t ArgumentCount();
std::string Argument(int32_t i);

// The usage message: six Windows-1250 lines joined by LF CR.
extern const char UsageText[];
extern const size_t UsageTextLength;
extern const char UsageCaption[];

// Fills ArgumentTable from the command line as the system holds it, each
// argument in its ANSI form (FirstArgumentError), or from argv where the
// platform hands the program an argument vector instead.
void BuildArgumentTable(int argc, char** argv);
// The status the process ends with.
uint32_t Main();
void ShowUsage();
// The status the process ends with: 0 for a name that is not an XML
// file's, else the launcher's.
uint32_t SplitInput(std::string_view name);

// Makes every process-wide record of formsplit afresh, as a new process
// has it: the one place where they are all reset. RunProgram calls it
// first; a test that runs the program, or a part of it, again in one
// process calls it before each run. The records, layer by layer:
//   driver/driver.cpp        ArgumentTable, FirstArgumentError; the input
//                            file, bound anew by each SplitInput
//   splitter/splitter_state  SplitterState, emptied here and made by
//                            StartSplit for each split
//   runtime/ (StartRuntime)  the fatal end's claim and report, the owner of
//                            the open files, the error box, the standard
//                            handles, the report route and the batch's name,
//                            PendingIoError, the out-of-memory error and
//                            the new-handler, the fault filter
//   runtime/close_pool       empty between runs: FinishPoolCloses, which
//                            every planned end and the main thread's fatal
//                            end run, leaves it as new
//   runtime/text_file        the chain of open files: empty once every
//                            file is closed, and after a fatal end's
//                            write-out
//   platform/                the platform in force (ScopedPlatform) and the
//                            notice handler (set by the report route)
void ResetProcessState();

// The whole life of the process: start-up, Main, the report of an error
// that reached the top, and the end.
[[noreturn]] void RunProgram(int argc, char** argv);
