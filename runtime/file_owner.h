// Which thread may touch the open files, and how the fatal end takes them
// from the main thread.
//
// The main thread alone opens, writes and closes TextFiles
// (runtime/text_file.h); the threads of the close pool only close handles
// that no TextFile holds any more. So the files need no lock while the run
// goes on. Only a fatal end that a fault on another thread begins must stop
// the main thread first, where its files are whole: no buffer half filled
// by a copy, no write-out in flight whose bytes the fatal end would write
// again. A lock would not do: the faulting thread may have stopped anywhere,
// and the main thread may wait for it.
//
// The main thread marks where it waits on another thread (in the close
// pool, AwayFromFiles): there it touches no file, and the fatal end takes
// them at once. Elsewhere it asks at the start of every write-out and every
// load (HandOverFilesIfWanted), where its files are whole, whether the
// fatal end wants them; if so it hands them over and stops for good. The
// fatal end thus waits at most for the main thread's next write-out or
// load, a step that waits on no other thread, never for the faulting
// thread. The asking costs a load of one atomic value a system call.
//
// Thread safety: every function is safe on any thread at any time, in the
// fatal end too; none allocates or takes a lock.
#pragma once

// REQUIRES: the main thread, its files whole. Called where it is about to
// wait on another thread, and where that wait is over; the files stay whole
// in between. ReturnToFiles never returns once the fatal end has taken them.
void LeaveFiles();
void ReturnToFiles();

// Lives while the main thread waits on another thread.
class AwayFromFiles {
public:
    AwayFromFiles() { LeaveFiles(); }
    ~AwayFromFiles() { ReturnToFiles(); }
    AwayFromFiles(const AwayFromFiles&) = delete;
    AwayFromFiles& operator=(const AwayFromFiles&) = delete;
};

// REQUIRES: the main thread, its files whole. Hands the files over and
// never returns when the fatal end of a fault on another thread wants them.
void HandOverFilesIfWanted();

// The fatal end. TakeFilesOnMainThread: the end runs for the main thread
// itself (an error it raised, a fault of its own, the Windows build's
// handler thread acting for it): from now on nothing hands over or stops.
// True when the main thread was at its files, not inside a wait on another
// thread (where it may hold the close pool's lock).
// TakeFilesFromMainThread: the end runs for another thread; returns once
// the main thread has handed its files over, or at once while it waits on
// another thread. The main thread never touches them again.
bool TakeFilesOnMainThread();
void TakeFilesFromMainThread();

// Stops the calling thread for good; the process's end ends it.
[[noreturn]] void StopForGood();

// Start-up: the main thread at its files.
void ResetFileOwner();
