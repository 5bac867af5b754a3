#include "runtime/process.h"

#include <atomic>
#include <new>

#include "platform/platform.h"
#include "runtime/close_pool.h"
#include "runtime/error_box.h"
#include "runtime/file_owner.h"
#include "runtime/standard_handles.h"
#include "runtime/text_file.h"
#include "runtime/user_message.h"

namespace {

// Made at start-up, so that reporting heap exhaustion needs no heap.
FatalError outOfMemoryError;
uint32_t outOfMemoryAddress;

// The error whose fatal end runs, set by the first entry on any thread. It
// lives where that entry made it, on a stack that never unwinds: the fatal
// end does not return.
std::atomic<const FatalError*> endingError{nullptr};
// Set by the one thread that writes the report: the fatal end's own, or a
// later entry that ends the process before it could.
std::atomic<bool> reportTaken{false};

void FormatHex8(char (&out)[9], uint32_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i) {
        out[i] = Digits[value & 0xF];
        value >>= 4;
    }
    out[8] = '\0';
}

// The heap is exhausted: remember where operator new failed and unwind to
// the top, which reports the error made at start-up.
void OnHeapExhausted() {
    outOfMemoryAddress = FORMSPLIT_HERE_ADDRESS();
    throw std::bad_alloc();
}

bool OnProcessorFault(uint32_t faultCode, uint32_t address, bool onMainThread) {
    uint16_t number = FaultNumber(faultCode);
    if (number == 0) return false;
    EndFatally(NumberedError(number, address), onMainThread);
}

// The unhandled-error report, written to the error box.
void WriteReport(const FatalError& error) {
    char address[9];
    FormatHex8(address, error.Address);
    ErrorBox::Write("An unhandled exception occurred at 0x");
    ErrorBox::Write(address);
    ErrorBox::WriteLine(" :");
    ErrorBox::Write(error.KindName);
    ErrorBox::Write(" : ");
    ErrorBox::WriteLine(error.Message);
    ErrorBox::Write("  0x");
    ErrorBox::WriteLine(address);
    ErrorBox::WriteLine("");
}

// The report shown, with whatever the error box still holds. Only the
// thread that took the report touches the error box: another one's close
// of it could show the box a second time while the first waits for its OK.
void ShowReport(const FatalError& error) {
    WriteReport(error);
    ErrorBox::Close();
}

// The end with the status of an error. The fault filter stays until the
// end, so that a fault on another thread meanwhile ends with 217 too.
[[noreturn]] void ExitWithFatalStatus() {
    platform::Current().ExitProcess(FatalExitStatus);
    __builtin_unreachable();  // the compiler does not carry [[noreturn]] through a virtual call
}

// A later entry: a fault inside the fatal end, or on another thread while
// it runs. Where no thread has taken the report yet, the first error's is
// shown; never a second one.
[[noreturn]] void EndAtOnce() {
    if (!reportTaken.exchange(true)) ShowReport(*endingError.load());
    ExitWithFatalStatus();
}

}  // namespace

void EndFatally(const FatalError& error, bool onMainThread) {
    // 1. The first entry, on any thread, owns the end.
    const FatalError* none = nullptr;
    if (!endingError.compare_exchange_strong(none, &error)) EndAtOnce();
    // 2. No other thread touches the open files from here on: the main
    // thread's are its own, or are taken from it where they are whole.
    bool poolFree = false;
    if (onMainThread) {
        poolFree = TakeFilesOnMainThread();
    } else {
        TakeFilesFromMainThread();
    }
    // 3. The closes enqueued on the pool: finished, so that the form files are
    // released while the report waits, only where the main thread did not
    // fault inside the pool, with its lock perhaps held; else left to the
    // process's end. A thread of the pool that faults meanwhile enters
    // again, and ends the process.
    if (poolFree) {
        FinishPoolCloses();
    } else {
        StopPoolCloses();
    }
    // 4. Whatever the run had written reaches its files before the user is
    // told.
    WriteOutOpenFiles();
    PendingIoError = 0;
    // 5. The report, unless a later entry took it, which ends the process.
    if (reportTaken.exchange(true)) StopForGood();
    ShowReport(error);
    // 6. The end, with 217.
    ExitWithFatalStatus();
}

void ReportUnhandled(const FatalError& error) {
    EndFatally(error, true);
}

void ReportOutOfMemory() {
    outOfMemoryError.Address = outOfMemoryAddress;
    ReportUnhandled(outOfMemoryError);
}

void EndProcess(uint32_t status) {
    platform::Platform& p = platform::Current();
    FinishPoolCloses();
    ErrorBox::Close();
    p.SetFaultFilter(nullptr);
    p.ExitProcess(status);
    __builtin_unreachable();  // the compiler does not carry [[noreturn]] through a virtual call
}

void StartRuntime() {
    endingError.store(nullptr);
    reportTaken.store(false);
    ResetFileOwner();
    platform::Current().SetFaultFilter(OnProcessorFault);
    ErrorBox::Reset();
    FetchStandardHandles();
    UserMessage::Start();
    PendingIoError = 0;
    outOfMemoryError = NumberedError(ErrorOutOfMemory, 0);
    outOfMemoryAddress = 0;
    std::set_new_handler(OnHeapExhausted);
}
