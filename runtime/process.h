// The life of the process: start-up of the run-time services, the fatal
// end of an error that reached the top or of a processor fault on any
// thread, and the one end of the process.
//
// Callers: the program's entry (StartRuntime, RunToEnd), the launcher
// (EndProcess), the fault filter (through the handler StartRuntime sets).
// THREAD: StartRuntime, RunToEnd, ReportUnhandled, ReportOutOfMemory and
// EndProcess on the main thread; EndFatally on any thread.
#pragma once

#include <cstdint>
#include <new>

#include "runtime/errors.h"

// The fatal end: the report of `error` and the end with 217, run once
// whichever thread enters it first, in these steps (process.cpp):
//   1. the first entry owns the end; any later one (a fault inside the end,
//      or on another thread meanwhile) ends the process at once with 217,
//      after the first error's report where none was written yet: never two;
//   2. the other threads stop touching the open files: the end of a fault on
//      another thread takes them from the main thread where they are whole
//      (runtime/file_owner.h);
//   3. the closes handed to the close pool are finished where no faulting
//      thread may hold the pool's lock, else left to the process's end;
//   4. every open file is written out and closed;
//   5. the report;
//   6. the end, with 217, the fault filter still set.
// It never waits for the faulting thread nor takes a lock it may hold, and
// the form program is never started after it began. `onMainThread`: the
// error is the main thread's (raised there, or a fault of that thread).
[[noreturn]] void EndFatally(const FatalError& error, bool onMainThread);
// The fatal end of an error that reached the top of the main thread.
[[noreturn]] void ReportUnhandled(const FatalError& error);
// Reports the out-of-memory error made at start-up, allocating nothing.
[[noreturn]] void ReportOutOfMemory();

// The planned end: ends the process with `status`: waits for the closes
// handed to the close pool, shows what the error box still holds, removes
// the fault filter and exits. The status is passed on whole. Not for the
// fatal end.
[[noreturn]] void EndProcess(uint32_t status = 0);

// Runs the program's main procedure to the end of the process, the one
// place where a run ends: an error that leaves it is reported and ends the
// process with 217, a normal return ends it with the status it returns.
template <typename Procedure>
[[noreturn]] void RunToEnd(Procedure&& mainProcedure) {
    uint32_t status;
    try {
        status = mainProcedure();
    } catch (const FatalError& error) {
        ReportUnhandled(error);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
    }
    EndProcess(status);
}

// Start-up of the run-time services: fault filter, error box, where the
// user's messages go, the fatal error made for heap exhaustion. Resets every
// process-wide record of the run-time, the fatal end's included, so that a
// test can run the program again in one process.
void StartRuntime();
