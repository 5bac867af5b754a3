#include "runtime/file_owner.h"

#include <atomic>

#include "platform/platform.h"

namespace {

enum FileState : int {
    AtWork,      // the main thread may touch its files
    Away,        // it waits on another thread and touches none
    Wanted,      // the fatal end of another thread asks for them
    HandedOver,  // the fatal end of another thread has them
    Ending,      // the fatal end runs for the main thread itself
};

// A change made with release and read with acquire: what the main thread
// wrote to its files before it handed them over, or left them, is seen by
// the fatal end that takes them.
std::atomic<int> files{AtWork};

// How often the fatal end looks whether the main thread has handed over.
constexpr uint32_t HandOverPollMilliseconds = 1;

[[noreturn]] void HandOver() {
    files.store(HandedOver, std::memory_order_release);
    StopForGood();
}

}  // namespace

void LeaveFiles() {
    int state = AtWork;
    if (files.compare_exchange_strong(state, Away, std::memory_order_acq_rel)) return;
    if (state == Wanted) HandOver();
    // Ending: the main thread's own fatal end, which marks nothing.
}

void ReturnToFiles() {
    int state = Away;
    if (files.compare_exchange_strong(state, AtWork, std::memory_order_acq_rel)) return;
    if (state == HandedOver) StopForGood();
}

void HandOverFilesIfWanted() {
    if (files.load(std::memory_order_relaxed) == Wanted) HandOver();
}

bool TakeFilesOnMainThread() {
    return files.exchange(Ending, std::memory_order_acq_rel) != Away;
}

void TakeFilesFromMainThread() {
    platform::Platform& p = platform::Current();
    for (;;) {
        int state = files.load(std::memory_order_acquire);
        if (state == HandedOver) return;
        if (state == Away &&
            files.compare_exchange_strong(state, HandedOver, std::memory_order_acq_rel))
            return;
        if (state == AtWork)
            files.compare_exchange_strong(state, Wanted, std::memory_order_acq_rel);
        p.Sleep(HandOverPollMilliseconds);
    }
}

void StopForGood() {
    platform::Platform& p = platform::Current();
    for (;;) p.Sleep(platform::SleepForever);
}

void ResetFileOwner() {
    files.store(AtWork, std::memory_order_relaxed);
}
