// Linux: threads of POSIX threads, the lock a POSIX mutex, the condition
// variables POSIX conditions.
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <new>

#include "platform/posix_errors.h"
#include "platform/posix_platform.h"

namespace platform {

namespace {

// The threads this platform started and has not closed; a handle is
// OwnThreadHandleBase plus the slot. A few run at a time.
struct OwnThread {
    bool Used;
    bool Joined;
    pthread_t Id;
};
constexpr int OwnThreadSlots = 64;
OwnThread ownThreads[OwnThreadSlots];

// What a new thread runs, handed to it on the heap, so that it does not
// depend on a slot that its handle's close may free first.
struct ThreadStart {
    ThreadProcedure Procedure;
    void* Parameter;
};

// The thread's stack for its fault handler lies at the top of its own
// stack, above every frame that an overflow can reach, and goes with it.
void* RunThread(void* parameter) {
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    alignas(16) char faultStack[FaultStackSize];
    UseFaultStack(faultStack, sizeof faultStack);
    start.Procedure(start.Parameter);
    UseFaultStack(nullptr, 0);
    return nullptr;
}

OwnThread* FindOwnThread(Handle handle) {
    const Handle slot = handle - OwnThreadHandleBase;
    if (slot < 0 || slot >= OwnThreadSlots || !ownThreads[slot].Used) {
        SetLastError(ErrorInvalidHandle);
        return nullptr;
    }
    return &ownThreads[slot];
}

pthread_mutex_t* ToMutex(SrwLock* lock) {
    static_assert(sizeof(pthread_mutex_t) <= sizeof lock->Room, "a mutex fits its room");
    return reinterpret_cast<pthread_mutex_t*>(lock->Room);
}

pthread_cond_t* ToCondition(ConditionVariable* condition) {
    static_assert(sizeof(pthread_cond_t) <= sizeof condition->Room, "a condition fits its room");
    return reinterpret_cast<pthread_cond_t*>(condition->Room);
}

// A free slot with a started thread in it, or false with the error set.
bool Start(OwnThread& slot, ThreadProcedure procedure, void* parameter, size_t stackSize) {
    ThreadStart* start = new (std::nothrow) ThreadStart{procedure, parameter};
    if (start == nullptr) {
        SetLastError(ErrorNotEnoughMemory);
        return false;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t id;
    const int error = pthread_create(&id, &attributes, RunThread, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete start;
        SetLastError(Win32ErrorFromErrno(error));
        return false;
    }
    slot = {true, false, id};
    return true;
}

}  // namespace

// The stack is mapped at its full size, the fault handler's stack on top;
// Linux, like Windows for a reservation, gives it pages only as they are
// touched.
Handle PosixPlatform::CreateThread(ThreadProcedure procedure, void* parameter,
                                   uint32_t stackReservation) {
    const size_t least = static_cast<size_t>(PTHREAD_STACK_MIN);
    const size_t stackSize =
        (stackReservation < least ? least : size_t{stackReservation}) + FaultStackSize;
    for (int slot = 0; slot < OwnThreadSlots; ++slot) {
        if (ownThreads[slot].Used) continue;
        if (!Start(ownThreads[slot], procedure, parameter, stackSize)) return InvalidHandle;
        return OwnThreadHandleBase + slot;
    }
    SetLastError(ErrorNotEnoughMemory);
    return InvalidHandle;
}

uint32_t WaitForOwnThread(Handle thread) {
    OwnThread* own = FindOwnThread(thread);
    if (own == nullptr) return WaitFailed;
    if (!own->Joined) {
        const int error = pthread_join(own->Id, nullptr);
        if (error != 0) {
            SetLastError(Win32ErrorFromErrno(error));
            return WaitFailed;
        }
        own->Joined = true;
    }
    return WaitObject0;
}

// A thread whose handle is closed before it ended goes on; the system
// releases it when it ends.
bool CloseOwnThread(Handle thread) {
    OwnThread* own = FindOwnThread(thread);
    if (own == nullptr) return false;
    if (!own->Joined) pthread_detach(own->Id);
    own->Used = false;
    return true;
}

void UseFaultStack(char* stack, size_t size) {
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    alternate.ss_flags = stack == nullptr ? SS_DISABLE : 0;
    sigaltstack(&alternate, nullptr);
}

// nanosleep and pause take no lock: both are safe in a signal handler.
void PosixPlatform::Sleep(uint32_t milliseconds) {
    if (milliseconds == SleepForever) {
        for (;;) pause();
    }
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
}

void PosixPlatform::InitializeSRWLock(SrwLock* lock) {
    pthread_mutex_init(new (lock->Room) pthread_mutex_t, nullptr);
}

void PosixPlatform::AcquireSRWLockExclusive(SrwLock* lock) {
    pthread_mutex_lock(ToMutex(lock));
}

void PosixPlatform::ReleaseSRWLockExclusive(SrwLock* lock) {
    pthread_mutex_unlock(ToMutex(lock));
}

void PosixPlatform::InitializeConditionVariable(ConditionVariable* condition) {
    pthread_cond_init(new (condition->Room) pthread_cond_t, nullptr);
}

void PosixPlatform::SleepConditionVariableSRW(ConditionVariable* condition, SrwLock* lock) {
    pthread_cond_wait(ToCondition(condition), ToMutex(lock));
}

void PosixPlatform::WakeConditionVariable(ConditionVariable* condition) {
    pthread_cond_signal(ToCondition(condition));
}

void PosixPlatform::WakeAllConditionVariable(ConditionVariable* condition) {
    pthread_cond_broadcast(ToCondition(condition));
}

}  // namespace platform
