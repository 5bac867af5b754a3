// formsplit with slow closes, for the benchmark under Wine only, never
// released: the product's code over its own platform wrapped, so that each
// CloseHandle of a file it opened for writing first waits
// FORMSPLIT_CLOSE_DELAY_US microseconds (and holds the file while it
// waits), as CloseHandle does where an antivirus filter scans each new file
// as it is closed. bench/run.sh builds it from the sources of the build
// being timed and of the build it is held against.
//
// The wait is NtDelayExecution, the call beneath Sleep: its unit of 100 ns
// gives the 0.5 ms that Sleep's milliseconds cannot, and Wine keeps to it
// within a few microseconds.
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "driver/driver.h"
#include "platform/platform_wrapper.h"

namespace {

using DelayExecution = LONG(WINAPI*)(BOOLEAN alertable, LARGE_INTEGER* interval);

// Handles are multiples of four and few at a time: a flag for each of the
// first 65,536 handle values marks those opened for writing. Closes come
// from any thread.
constexpr size_t Flags = 65536;
std::atomic<bool> writing[Flags];

std::atomic<bool>& FlagOf(platform::Handle handle) {
    return writing[(static_cast<size_t>(handle) >> 2) % Flags];
}

class SlowCloses final : public platform::PlatformWrapper {
public:
    SlowCloses()
        : PlatformWrapper(platform::SystemPlatform()),
          delay_(reinterpret_cast<DelayExecution>(reinterpret_cast<void*>(
              GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDelayExecution")))) {
        const char* text = std::getenv("FORMSPLIT_CLOSE_DELAY_US");
        interval_ = -10LL * (text != nullptr ? std::atoll(text) : 0);  // relative, in 100 ns
    }

    platform::Handle CreateFileA(const char* name, platform::OpenMode mode) override {
        const platform::Handle file = PlatformWrapper::CreateFileA(name, mode);
        if (file != platform::InvalidHandle && mode == platform::OpenMode::Write)
            FlagOf(file) = true;
        return file;
    }

    bool CloseHandle(platform::Handle handle) override {
        if (FlagOf(handle).exchange(false) && interval_ != 0) {
            LARGE_INTEGER interval;
            interval.QuadPart = interval_;
            delay_(FALSE, &interval);
        }
        return PlatformWrapper::CloseHandle(handle);
    }

private:
    DelayExecution delay_;
    LONGLONG interval_;
};

}  // namespace

int main(int argc, char** argv) {
    static SlowCloses slow;
    platform::ScopedPlatform installed(slow);
    RunProgram(argc, argv);
}
