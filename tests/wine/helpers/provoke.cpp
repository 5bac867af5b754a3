// provoke: a test-only Windows program that faults on purpose, so that the
// Wine suite can watch the fault paths of formsplit's run-time services end
// to end. It is built from the same run-time and platform code as
// formsplit.exe.
//
//   provoke <access-violation | stack-overflow | stack-overflow-deep |
//            out-of-memory> <file> <line>
//
// It starts the run-time services as formsplit does, creates <file>, writes
// <line> to it (the line stays in the file's buffer) and then provokes the
// fault. The run-time services must show the error box, write the line out
// and end the process with 217. Bad arguments end it with 2.
#include <windows.h>

#include <cstdint>
#include <cstring>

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

struct Provocation {
    const char* Name;
    void (*Fault)();
};

constexpr Provocation Provocations[] = {
    {"access-violation", AccessViolation},
    {"stack-overflow", StackOverflow},
    {"stack-overflow-deep", DeepStackOverflow},
    {"out-of-memory", UnmetAllocation},
};

constexpr int BadArguments = 2;

// Process-wide, like the files of formsplit itself.
TextFile Output;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return BadArguments;
    for (const Provocation& provocation : Provocations) {
        if (std::strcmp(argv[1], provocation.Name) != 0) continue;
        StartRuntime();
        RunToEnd([&] {
            Output.Bind(argv[2]);
            IoCheck(Output.CreateForWriting());
            IoCheck(Output.WriteLine(argv[3]));
            provocation.Fault();
            return 0u;
        });
    }
    return BadArguments;
}
