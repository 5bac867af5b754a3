// The one way formsplit fails: a FatalError travels up to the top of the
// program, where ReportUnhandled (runtime/process.h) shows the report and
// ends with status 217. Every layer above the platform raises through
// here; the kind names and messages are in ErrorKindTable (errors.cpp).
//
// REQUIRES: the Raise functions are called on the main thread, inside
// RunToEnd, whose catch is the only one: an exception on another thread
// would end the process without a report.
//
// Thread-safety: NumberedError, MakeFatalError and FaultNumber are
// functions of their arguments, any thread may call them.
// Fatal end: may call NumberedError, MakeFatalError and FaultNumber; they
// need no heap. It never raises.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

// A fatal error: fixed-size texts, so that making and reporting one never
// needs the heap (heap exhaustion is one of the errors reported this way).
struct FatalError {
    char KindName[256];
    char Message[256];
    uint32_t Address;
};

// Run-time error numbers the program raises by name.
constexpr uint16_t ErrorOutOfMemory = 203;
constexpr uint16_t ErrorInvalidInput = 106;
constexpr uint16_t FatalExitStatus = 217;

// The error that `number` stands for, from ErrorKindTable.
FatalError NumberedError(uint16_t number, uint32_t address);
FatalError MakeFatalError(std::string_view kindName, std::string_view message, uint32_t address);

// The place in code that the current function returns to, as reports print
// it: for the raise of a pending I/O error, the point just after the check.
#define FORMSPLIT_HERE_ADDRESS() (platform::Current().CodeAddress(__builtin_return_address(0)))

// Raise a fatal error for a run-time error number; the address is the
// place of the raise.
[[noreturn]] void RaiseNumberedError(uint16_t number, uint32_t address);
// Raise a fatal error for a run-time error number, or with a kind and
// message of its own; the address is the point the call returns to, in the
// procedure that raised. They never return, but are not declared so (as
// RaisePendingIoError in runtime/text_file.h): the compiler puts nothing
// after a call that cannot return, so that its return point may lie in the
// next procedure. A call that may return keeps a return point of its own in
// the procedure that made it (the build makes no call a tail call). Called
// straight from the procedure that fails, never through a helper of its
// own, whose return point the report would give instead.
[[gnu::noinline, gnu::cold]] void RaiseNumberedError(uint16_t number);
[[gnu::noinline, gnu::cold]] void RaiseError(std::string_view kindName, std::string_view message);

// The run-time error number for a processor fault code; 0 when the code is
// not one that the program turns into an error.
uint16_t FaultNumber(uint32_t faultCode);
