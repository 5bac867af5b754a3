// provoke: a test-only Windows program that faults on purpose, so that the
// Wine suite can watch the fault paths of formsplit's run-time services end
// to end. It is built from the same run-time and platform code as
// formsplit.exe.
//
//   provoke <access-violation | stack-overflow | stack-overflow-deep |
//            out-of-memory | closing-access-violation | closing-lock-held |
//            closing-stack-overflow | closing-fault-twice> <file> <line>
//
// It starts the run-time services as formsplit does, creates <file>, writes
// <line> to it (the line stays in the file's buffer) and then provokes the
// fault. The run-time services must show the error box, write the line out
// and end the process with 217. Bad arguments end it with 2.
//
// The closing-... faults come once, on a thread of the close pool, from a
// CloseHandle (or a lock) wrapped as an antivirus hooks it, while the main
// thread goes on making small files <file>.1, <file>.2, ... and handing
// them to the pool: an access violation in the close, one right after the
// thread takes the pool's lock, a stack overflow in the close, and an
// access violation in the close and again in the close of <file> that the
// fatal end's write-out makes, inside the report.
//
//   provoke remove-empty <file>
//
// Not a fault: creates <file> as formsplit creates a form file and removes
// it as a fatal end removes an empty form file whose name never reached
// the list (RemoveIfEmpty), by the short name or, past MAX_PATH, by its
// long form. Ends with 0 when the removal says it removed the file, 3 when
// it says it did not.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform_wrapper.h"
#include "runtime/process.h"
#include "runtime/text_file.h"
#include "tests/provoked_faults.h"

namespace {

// The end of the lowest guard page of the calling thread's stack, the one
// that a stack overflow reaches last: the system's own. 0 when there is none.
uintptr_t LowestGuardPageEnd() {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(&region, &region, sizeof region) == 0) return 0;
    const void* stack = region.AllocationBase;
    for (const char* place = static_cast<const char*>(stack);
         VirtualQuery(place, &region, sizeof region) != 0 && region.AllocationBase == stack;
         place = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if ((region.Protect & PAGE_GUARD) != 0)
            return reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    return 0;
}

volatile uintptr_t guardPageEnd = 0;
// Closer than this to the guard page, the descent takes its last step.
constexpr uintptr_t NearGuardPage = 128;
// The last step's frame: under a page, so that it is not probed page by page
// and its first touch is at its bottom, where the stack pointer already is,
// about 400 bytes above the end of the page.
constexpr size_t LastFrame = 3584;

__attribute__((noinline)) int LastStep() {
    volatile char frame[LastFrame];
    frame[0] = 1;
    return frame[0];
}

__attribute__((noinline)) int Descend() {
    volatile char marker = 0;
    if (reinterpret_cast<uintptr_t>(&marker) - guardPageEnd < NearGuardPage) return LastStep();
    return Descend() + marker;
}

// A stack overflow that leaves almost nothing below the stack pointer:
// small frames down to just above the system's guard page, then a frame
// that reaches deep into it. The fault can be reported only where the
// run-time has kept room for it higher up the stack.
void DeepStackOverflow() {
    guardPageEnd = LowestGuardPageEnd();
    if (guardPageEnd != 0) Descend();
}

// Where a closing thread faults.
enum class Closing { Not, InClose, LockHeld, InCloseTwice };

// The system's platform, whose CloseHandle and lock fault as `where` says,
// the first time a thread other than the main one comes there.
class FaultingCloses final : public platform::PlatformWrapper {
public:
    FaultingCloses(Closing where, void (*fault)(), const char* output)
        : PlatformWrapper(platform::SystemPlatform()),
          where_(where),
          fault_(fault),
          output_(output) {}

    platform::Handle CreateFileA(const char* name, platform::OpenMode mode) override {
        const platform::Handle file = PlatformWrapper::CreateFileA(name, mode);
        if (std::strcmp(name, output_) == 0) outputHandle_ = file;
        return file;
    }

    bool CloseHandle(platform::Handle handle) override {
        if (where_ == Closing::InCloseTwice && faulted_ && handle == outputHandle_) fault_();
        if (where_ == Closing::InClose || where_ == Closing::InCloseTwice) FaultOnce();
        return PlatformWrapper::CloseHandle(handle);
    }

    void AcquireSRWLockExclusive(platform::SrwLock* lock) override {
        PlatformWrapper::AcquireSRWLockExclusive(lock);
        if (where_ == Closing::LockHeld) FaultOnce();
    }

private:
    void FaultOnce() {
        if (GetCurrentThreadId() == mainThread_ || InterlockedExchange(&faulted_, 1) != 0) return;
        fault_();
    }

    Closing where_;
    void (*fault_)();
    const char* output_;
    volatile platform::Handle outputHandle_ = platform::InvalidHandle;
    const DWORD mainThread_ = GetCurrentThreadId();
    volatile LONG faulted_ = 0;
};

struct Provocation {
    const char* Name;
    void (*Fault)();
    Closing Where;
};

constexpr Provocation Provocations[] = {
    {"access-violation", AccessViolation, Closing::Not},
    {"stack-overflow", StackOverflow, Closing::Not},
    {"stack-overflow-deep", DeepStackOverflow, Closing::Not},
    {"out-of-memory", UnmetAllocation, Closing::Not},
    {"closing-access-violation", AccessViolation, Closing::InClose},
    {"closing-lock-held", AccessViolation, Closing::LockHeld},
    {"closing-stack-overflow", StackOverflow, Closing::InClose},
    {"closing-fault-twice", AccessViolation, Closing::InCloseTwice},
};

constexpr int BadArguments = 2;
constexpr uint32_t NotRemoved = 3;
// More than the close pool queues before it starts a thread, many times.
constexpr int ClosedFiles = 1000;

// Process-wide, like the files of formsplit itself.
TextFile Output;
TextFile Closed;

// Makes small files and hands each to the close pool, until a closing
// thread's fault ends the process.
void HandFilesToThePool(const std::string& name) {
    for (int i = 1; i <= ClosedFiles; ++i) {
        Closed.Bind(name + "." + std::to_string(i));
        IoCheck(Closed.CreateForWriting());
        IoCheck(Closed.WriteLine("closed on the pool"));
        IoCheck(Closed.CloseOnPool());
    }
}

[[noreturn]] void RemoveEmpty(const char* name) {
    StartRuntime();
    RunToEnd([&] {
        Output.Bind(name);
        IoCheck(Output.CreateForWriting());
        return RemoveIfEmpty(Output) ? 0u : NotRemoved;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "remove-empty") == 0) RemoveEmpty(argv[2]);
    if (argc != 4) return BadArguments;
    for (const Provocation& provocation : Provocations) {
        if (std::strcmp(argv[1], provocation.Name) != 0) continue;
        FaultingCloses system(provocation.Where, provocation.Fault, argv[2]);
        platform::ScopedPlatform installed(system);
        StartRuntime();
        RunToEnd([&] {
            Output.Bind(argv[2]);
            IoCheck(Output.CreateForWriting());
            IoCheck(Output.WriteLine(argv[3]));
            if (provocation.Where == Closing::Not) {
                provocation.Fault();
            } else {
                HandFilesToThePool(argv[2]);
            }
            return 0u;
        });
    }
    return BadArguments;
}
