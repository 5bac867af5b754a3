// ErrorBox: the channel behind the program's standard output. The program
// has no console, so text written here is shown in message boxes captioned
// "Error", a box each time a blank line ends a paragraph or 1024 characters
// have gathered; UserMessage decides where each box's text goes, as a
// report's. The report (ReportUnhandled) and EndProcess, in
// runtime/process.cpp, are its writers.
//
// REQUIRES: Reset at start-up (StartRuntime), before any Write.
//
// Thread-safety: none; its two buffers are process-wide. One thread writes
// at a time: the main thread, or the thread that runs the fatal end.
// Fatal end: may call every function here; they use fixed buffers and no
// heap. A box blocks the calling thread until it is answered.
#pragma once

#include <string_view>

namespace ErrorBox {

constexpr int TransferBufferSize = 256;
constexpr int BoxBufferSize = 1024;

void Write(std::string_view text);
void WriteLine(std::string_view text);
void Close();
// Empties both buffers (start-up).
void Reset();

}  // namespace ErrorBox
