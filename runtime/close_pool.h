// The close pool: handles of files written to the end are closed on a few
// threads of their own, while the run goes on.
//
// Where an antivirus filter scans each new file as it is closed (a Windows
// desktop with its default protection), or a network share flushes it,
// closing a freshly written file takes milliseconds, while making and
// writing it take microseconds. A batch is hundreds to tens of thousands of
// small form files: closed one after another, the run would spend nearly
// all its time waiting in close. Everything a user can see stays on the
// one thread that runs the split; only these releases move.
//
// A close on the pool reports nothing: the outcome of a close is ignored
// wherever a file is closed.
//
// Callers: TextFile's CloseOnPool hands handles over; the run sequence and
// the end of the process finish the pool; the fatal end finishes it or
// stops it. The pool's state is under one lock, which only its own code
// takes.
// THREAD: HandToClosePool and FinishPoolCloses are called by the main
// thread alone (or for it, by the Windows build's handler thread while the
// main thread waits in the fault filter), which touches no open file while
// it waits in them (runtime/file_owner.h). StopPoolCloses is safe on any
// thread.
// FATAL END: FinishPoolCloses only where the fatal end runs for the main
// thread and that thread was not inside the pool (it may hold the lock);
// else StopPoolCloses, which takes no lock and waits for nothing.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// The threads, the queue and the wake batch were chosen by measurement,
// with slow closes simulated on Linux and under Wine: bench/README.md gives
// the figures.
// Closes that wait (on a scan, on a network) use no processor, so the
// number of threads follows the time a close takes, not the processors.
constexpr int ClosePoolThreads = 8;
// Handles enqueued and not yet taken by a thread. The handing thread waits
// while the queue is full, so that the handles held (and what the system
// keeps for each newly written file) stay bounded whatever the batch: at
// most ClosePoolQueueBound + ClosePoolThreads.
constexpr size_t ClosePoolQueueBound = 64;
// Handles that wait before a thread is woken, or started: where closes take
// microseconds, a wake for each handle costs more than its close, and a
// batch of fewer forms starts no thread at all. The last ones wait at most
// until FinishPoolCloses.
constexpr size_t ClosePoolBatch = 16;

// Closes `file` on a thread of the pool, with the platform in force. It
// waits while the pool holds its bound of handles not yet closed. Where no
// thread can be started, the handles are closed here.
// REQUIRES: no TextFile holds `file` any more.
void HandToClosePool(platform::Handle file);

// Returns once every handle enqueued is closed and the pool's threads are
// joined: before anything may open those files again (the form program
// opens them without sharing) and before the process ends. Costs nothing
// when nothing was enqueued since the last call.
void FinishPoolCloses();

// The fatal end of a fault on a thread of the pool, or of the main thread
// inside the pool: the threads close no more handles, once the close each
// one is making returns; the handles still queued are left to the system,
// which closes every handle of a process that ends. Until FinishPoolCloses,
// which closes them on the calling thread.
void StopPoolCloses();
