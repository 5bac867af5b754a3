#include "runtime/close_pool.h"

#include <atomic>

#include "runtime/file_owner.h"

using platform::Handle;
using platform::Platform;

namespace {

// A thread of the pool only calls CloseHandle, but antivirus and endpoint
// products that hook CloseHandle run their code on it, written for the
// 1 MiB that Windows gives a thread by default: address space only, its
// pages are committed as the stack grows into them.
constexpr uint32_t StackReservation = 1024 * 1024;

// Set by the fatal end: the threads close no more handles. Read without the
// lock, which a faulting thread may hold.
std::atomic<bool> closesStopped{false};

// The fields that the threads share are used under Lock only.
struct Pool {
    Platform* System = nullptr;  // whose handles the pool holds; null while it holds none
    platform::SrwLock Lock;
    platform::ConditionVariable Work;  // a handle waits, or the pool stops
    platform::ConditionVariable Room;  // the queue has room again
    Handle Queue[ClosePoolQueueBound];
    size_t First = 0;
    size_t Count = 0;
    int Starting = 0;         // threads started that have not taken the lock yet
    int Sleeping = 0;         // threads asleep on Work
    bool WakeSent = false;    // a wake is on its way to a sleeping thread
    bool RoomWanted = false;  // the handing thread sleeps on Room
    bool Stopping = false;
    // The handing thread's own.
    Handle Threads[ClosePoolThreads];
    int ThreadCount = 0;
    bool StartFailed = false;  // no thread is started again until the pool is finished
};

Pool pool;

void Put(Handle file) {
    pool.Queue[(pool.First + pool.Count) % ClosePoolQueueBound] = file;
    ++pool.Count;
}

Handle Take() {
    const Handle file = pool.Queue[pool.First];
    pool.First = (pool.First + 1) % ClosePoolQueueBound;
    --pool.Count;
    return file;
}

// What a thread of the pool runs: it closes handles until the pool stops
// with none left, and sleeps while none waits.
void CloseHandedFiles(void*) {
    Platform& p = *pool.System;
    p.AcquireSRWLockExclusive(&pool.Lock);
    --pool.Starting;
    for (;;) {
        while (pool.Count == 0 && !pool.Stopping) {
            ++pool.Sleeping;
            p.SleepConditionVariableSRW(&pool.Work, &pool.Lock);
            --pool.Sleeping;
            pool.WakeSent = false;
        }
        if (pool.Count == 0 || closesStopped.load(std::memory_order_relaxed)) break;
        const Handle file = Take();
        if (pool.RoomWanted) p.WakeConditionVariable(&pool.Room);
        p.ReleaseSRWLockExclusive(&pool.Lock);
        p.CloseHandle(file);
        p.AcquireSRWLockExclusive(&pool.Lock);
    }
    p.ReleaseSRWLockExclusive(&pool.Lock);
}

// Closes the handles that wait, on the handing thread: no thread of the
// pool runs to take them.
void CloseWaitingHere(Platform& p) {
    while (pool.Count > 0) p.CloseHandle(Take());
}

void StartThread(Platform& p) {
    const Handle thread = p.CreateThread(CloseHandedFiles, nullptr, StackReservation);
    if (thread != platform::InvalidHandle) {
        pool.Threads[pool.ThreadCount++] = thread;
        return;
    }
    pool.StartFailed = true;
    p.AcquireSRWLockExclusive(&pool.Lock);
    --pool.Starting;
    p.ReleaseSRWLockExclusive(&pool.Lock);
    if (pool.ThreadCount == 0) CloseWaitingHere(p);
}

void Open() {
    Platform& p = platform::Current();
    pool.System = &p;
    p.InitializeSRWLock(&pool.Lock);
    p.InitializeConditionVariable(&pool.Work);
    p.InitializeConditionVariable(&pool.Room);
}

}  // namespace

// Once ClosePoolBatch handles wait, a sleeping thread is woken, or where
// none sleeps and none is starting, one more is started, up to
// ClosePoolThreads. Where closes are quick, one thread keeps up and is woken
// once a batch; where they are slow, the queue grows and every thread is
// soon started.
void HandToClosePool(Handle file) {
    const AwayFromFiles away;
    if (pool.System == nullptr) Open();
    Platform& p = *pool.System;
    if (pool.StartFailed && pool.ThreadCount == 0) {
        p.CloseHandle(file);
        return;
    }
    p.AcquireSRWLockExclusive(&pool.Lock);
    while (pool.Count == ClosePoolQueueBound) {
        pool.RoomWanted = true;
        p.SleepConditionVariableSRW(&pool.Room, &pool.Lock);
    }
    pool.RoomWanted = false;
    Put(file);
    const bool due = pool.Count >= ClosePoolBatch;
    const bool wake = due && pool.Sleeping > 0 && !pool.WakeSent;
    const bool start = due && pool.Sleeping == 0 && pool.Starting == 0 &&
                       pool.ThreadCount < ClosePoolThreads && !pool.StartFailed;
    pool.WakeSent = pool.WakeSent || wake;
    if (start) ++pool.Starting;
    p.ReleaseSRWLockExclusive(&pool.Lock);
    if (wake) p.WakeConditionVariable(&pool.Work);
    if (start) StartThread(p);
}

// A thread's wait does not fail for a thread of this process.
void FinishPoolCloses() {
    const AwayFromFiles away;
    if (pool.System == nullptr) return;
    Platform& p = *pool.System;
    p.AcquireSRWLockExclusive(&pool.Lock);
    pool.Stopping = true;
    p.ReleaseSRWLockExclusive(&pool.Lock);
    p.WakeAllConditionVariable(&pool.Work);
    for (int i = 0; i < pool.ThreadCount; ++i) {
        p.WaitForSingleObject(pool.Threads[i]);
        p.CloseHandle(pool.Threads[i]);
    }
    CloseWaitingHere(p);
    pool = Pool{};
    closesStopped.store(false, std::memory_order_relaxed);
}

void StopPoolCloses() {
    closesStopped.store(true, std::memory_order_relaxed);
}
