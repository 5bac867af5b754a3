// The close pool on the system's own threads and locks, with closes made
// slow: what it closes, on which threads, how many handles it holds, and a
// whole run whose form program finds no form file still held. Then on the
// fake platform, whose threads take turns in the order of a seed, over
// ScheduleSeeds(), with thread starts failing from the N-th on.
// Built also with ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_wrapper.h"
#include "runtime/close_pool.h"
#include "tests/run_in_process.h"
#include "tests/scratch_folder.h"

namespace {

using platform::Handle;
using std::chrono::microseconds;

// The system platform, whose closes of the handles it is told to watch take
// `delay` each and are counted: in all, at once, and on which thread. A
// watched handle that is no real one (a number a test hands to the pool)
// is not passed on. Its ExitProcess ends a whole run inside the test.
class SlowCloses final : public platform::PlatformWrapper {
public:
    explicit SlowCloses(microseconds delay)
        : PlatformWrapper(platform::SystemPlatform()), delay_(delay) {}

    std::atomic<int> Closed{0};
    std::atomic<int> MostAtOnce{0};
    std::atomic<int> ThreadsStarted{0};
    bool ThreadsFail = false;

    void Watch(Handle handle, bool real) {
        std::lock_guard<std::mutex> held(lock_);
        watched_[handle] = real;
    }

    // The threads that closed watched handles, and the handles in the order
    // they were closed.
    std::set<std::thread::id> Closers() {
        std::lock_guard<std::mutex> held(lock_);
        return closers_;
    }
    std::vector<Handle> Order() {
        std::lock_guard<std::mutex> held(lock_);
        return order_;
    }

    Handle CreateFileA(const char* name, platform::OpenMode mode) override {
        const Handle file = PlatformWrapper::CreateFileA(name, mode);
        if (file != platform::InvalidHandle && mode == platform::OpenMode::Write) Watch(file, true);
        return file;
    }

    bool CloseHandle(Handle handle) override {
        bool real;
        {
            std::lock_guard<std::mutex> held(lock_);
            auto found = watched_.find(handle);
            if (found == watched_.end()) return PlatformWrapper::CloseHandle(handle);
            real = found->second;
            watched_.erase(found);
        }
        const int atOnce = ++closing_;
        int most = MostAtOnce;
        while (atOnce > most && !MostAtOnce.compare_exchange_weak(most, atOnce)) {}
        std::this_thread::sleep_for(delay_);
        --closing_;
        {
            std::lock_guard<std::mutex> held(lock_);
            closers_.insert(std::this_thread::get_id());
            order_.push_back(handle);
        }
        const bool closed = !real || PlatformWrapper::CloseHandle(handle);
        ++Closed;
        return closed;
    }

    Handle CreateThread(platform::ThreadProcedure procedure, void* parameter,
                        uint32_t stackReservation) override {
        ++ThreadsStarted;
        if (ThreadsFail) return platform::InvalidHandle;
        return PlatformWrapper::CreateThread(procedure, parameter, stackReservation);
    }

    [[noreturn]] void ExitProcess(uint32_t status) override { throw FakeExit{status}; }

private:
    microseconds delay_;
    std::atomic<int> closing_{0};
    std::mutex lock_;
    std::map<Handle, bool> watched_;
    std::set<std::thread::id> closers_;
    std::vector<Handle> order_;
};

// Made-up handles for the pool; the wrapper closes them without the system.
constexpr Handle FirstHandle = 1000;

struct PoolRun {
    int Handed;
    int MostHeld;  // handed over and not closed yet, after each hand-over
};

// Enqueues `count` made-up handles on the pool and finishes it.
PoolRun HandOver(SlowCloses& system, int count) {
    platform::ScopedPlatform installed(system);
    PoolRun run{count, 0};
    for (int i = 0; i < count; ++i) {
        system.Watch(FirstHandle + i, false);
        HandToClosePool(FirstHandle + i);
        run.MostHeld = std::max(run.MostHeld, i + 1 - system.Closed);
    }
    FinishPoolCloses();
    return run;
}

TEST(ClosePool, ClosesEveryHandleOnItsThreadsHoldingFewAtATime) {
    SlowCloses system(microseconds(100));
    const PoolRun run = HandOver(system, 2000);

    EXPECT_EQ(system.Closed, run.Handed);
    std::vector<Handle> order = system.Order();
    std::sort(order.begin(), order.end());
    EXPECT_EQ(std::unique(order.begin(), order.end()), order.end()) << "a handle closed twice";
    EXPECT_LE(run.MostHeld, static_cast<int>(ClosePoolQueueBound) + ClosePoolThreads);
    EXPECT_LE(system.ThreadsStarted, ClosePoolThreads);
    EXPECT_GT(system.MostAtOnce, 1) << "the closes did not overlap";
    EXPECT_LE(system.MostAtOnce, ClosePoolThreads);
    EXPECT_EQ(system.Closers().count(std::this_thread::get_id()), 0u);
}

// A batch of fewer form files than wake a thread starts none: their closes
// wait for the finish, and are made there, in order.
TEST(ClosePool, StartsNoThreadForFewerHandlesThanABatch) {
    SlowCloses system(microseconds(0));
    platform::ScopedPlatform installed(system);
    std::vector<Handle> handed;
    for (Handle handle = FirstHandle; handed.size() < ClosePoolBatch - 1; ++handle) {
        system.Watch(handle, false);
        HandToClosePool(handle);
        handed.push_back(handle);
    }
    EXPECT_EQ(system.Closed, 0);
    FinishPoolCloses();

    EXPECT_EQ(system.ThreadsStarted, 0);
    EXPECT_EQ(system.Order(), handed);
    EXPECT_EQ(system.Closers(), std::set<std::thread::id>{std::this_thread::get_id()});
}

// Where no thread can be started, the handles are closed where they are
// handed over, in order, and no more threads are tried.
TEST(ClosePool, ClosesHereWhenNoThreadStarts) {
    SlowCloses system(microseconds(0));
    system.ThreadsFail = true;
    HandOver(system, 100);

    EXPECT_EQ(system.ThreadsStarted, 1);
    std::vector<Handle> handed(100);
    for (int i = 0; i < 100; ++i) handed[static_cast<size_t>(i)] = FirstHandle + i;
    EXPECT_EQ(system.Order(), handed);
    EXPECT_EQ(system.Closers(), std::set<std::thread::id>{std::this_thread::get_id()});
}

// A fatal end stops the pool from another thread, without its lock: each
// thread makes at most the close it has taken, and the handles still
// queued stay until the pool is finished, which closes them where it is
// called. Fewer handles than the queue holds, so that handing them over
// never waits for a thread.
TEST(ClosePool, StoppedClosesNoMoreThanTheClosesUnderWay) {
    SlowCloses system(microseconds(2000));
    platform::ScopedPlatform installed(system);
    const int handed = static_cast<int>(ClosePoolQueueBound);
    for (int i = 0; i < handed; ++i) {
        system.Watch(FirstHandle + i, false);
        HandToClosePool(FirstHandle + i);
    }
    std::thread([] { StopPoolCloses(); }).join();
    const int closedAtTheStop = system.Closed;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    EXPECT_LE(system.Closed, closedAtTheStop + system.ThreadsStarted);
    EXPECT_LT(system.Closed, handed) << "every handle was closed before the stop";
    FinishPoolCloses();
    EXPECT_EQ(system.Closed, handed);
    EXPECT_EQ(system.Closers().count(std::this_thread::get_id()), 1u);
}

// A whole run over the system, every close of a file written taking 2 ms:
// the form program, started right after, finds the list file and every
// form file released.
TEST(ClosePool, ReleasesEveryFormFileBeforeTheFormProgramStarts) {
    ScratchFolder folder;
    std::string batch = "<nyomtatvanyok>\r\n";
    constexpr int Forms = 300;
    for (int i = 0; i < Forms; ++i)
        batch += "<nyomtatvany>\r\n<f>" + std::to_string(i) + "</f>\r\n</nyomtatvany>\r\n";
    folder.Write("batch.xml", batch + "</nyomtatvanyok>\r\n");
    std::filesystem::create_directory(folder / "ormu");
    std::filesystem::copy_file(FORMSPLIT_STANDIN, folder / "ormu/Ormu.Exe");
    folder.Write("registry.reg",
                 "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Ormu6]\r\n\"SetupPath\"=\"" +
                     (folder / "ormu/") + "\"\r\n");
    setenv("FORMSPLIT_REGISTRY", (folder / "registry.reg").c_str(), 1);
    setenv("FORMSPLIT_STANDIN_RECORD", (folder / "record").c_str(), 1);
    SlowCloses system(microseconds(2000));

    const uint32_t status = RunInProcess(system, {"formsplit", folder / "batch.xml"});

    unsetenv("FORMSPLIT_STANDIN_RECORD");
    unsetenv("FORMSPLIT_REGISTRY");
    EXPECT_EQ(status, 0u);
    std::ifstream recordFile(folder / "record");
    const std::string record{std::istreambuf_iterator<char>(recordFile), {}};
    EXPECT_NE(record.find("\nheld=none\n"), std::string::npos) << record;
    int listed = 0;
    for (size_t at = record.find(" exists\n"); at != std::string::npos;
         at = record.find(" exists\n", at + 1))
        ++listed;
    EXPECT_EQ(listed, Forms) << record;
    EXPECT_EQ(system.Closed, Forms + 1);
    EXPECT_GT(system.MostAtOnce, 1) << "the closes did not overlap";
}

struct StartFailure {
    const char* Name;
    int From;  // the first thread start that fails, and every one after; 0: none
};

const StartFailure StartFailures[] = {
    {"EveryStartWorks", 0},
    {"FirstStartFails", 1},
    {"StartsFailFromTheSecond", 2},
    {"StartsFailFromTheFourth", 4},
};

class ClosePoolTurns : public testing::TestWithParam<std::tuple<StartFailure, uint64_t>> {};

// The files whose closes took effect, from entry `from` of the fake's log
// on, in order.
std::vector<std::string> ClosedSince(const FakePlatform& fake, size_t from) {
    std::vector<std::string> closed;
    const std::string close = "CloseHandle ";
    for (size_t at = from; at < fake.Log.size(); ++at) {
        if (fake.Log[at].rfind(close, 0) == 0) closed.push_back(fake.Log[at].substr(close.size()));
    }
    return closed;
}

// Enough handles to fill the queue many times over: the handing thread
// waits for room, threads sleep and are woken, and, on most schedules,
// several are started. However the turns fall, every handle is closed once
// and the pool holds no more than its bound; no start is tried after one
// failed; and where none started, the handles are closed where they are
// handed, in order.
TEST_P(ClosePoolTurns, ClosesEveryHandleOnceHoldingFewAtATime) {
    const auto& [failure, seed] = GetParam();
    FakePlatform fake;
    fake.ScheduleSeed = seed;
    if (failure.From != 0)
        fake.FailCall("CreateThread", failure.From, platform::ErrorNotEnoughMemory, true);
    platform::ScopedPlatform installed(fake);
    std::vector<std::string> handed;
    size_t closed = 0;
    size_t logged = 0;
    size_t mostHeld = 0;
    for (int i = 0; i < 1000; ++i) {
        handed.push_back("f" + std::to_string(i));
        HandToClosePool(fake.CreateFileA(handed.back().c_str(), platform::OpenMode::Write));
        closed += ClosedSince(fake, logged).size();
        logged = fake.Log.size();
        mostHeld = std::max(mostHeld, handed.size() - closed);
    }
    FinishPoolCloses();

    std::vector<std::string> order = ClosedSince(fake, 0);
    EXPECT_TRUE(fake.OpenHandles.empty()) << "a file or thread handle left open";
    EXPECT_LE(mostHeld, ClosePoolQueueBound + ClosePoolThreads);
    const int starts = fake.CallsOfKind["CreateThread"];
    EXPECT_LE(starts, failure.From == 0 ? ClosePoolThreads : failure.From);
    if (failure.From == 1) {
        EXPECT_EQ(order, handed);
        return;
    }
    std::sort(order.begin(), order.end());
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(order, handed) << "a handle not closed, or closed twice";
}

// What the fake logged while 200 handles went through the pool on the
// schedule of `seed`.
std::vector<std::string> LogOfSeed(uint64_t seed) {
    FakePlatform fake;
    fake.ScheduleSeed = seed;
    platform::ScopedPlatform installed(fake);
    for (int i = 0; i < 200; ++i) {
        const std::string name = "f" + std::to_string(i);
        HandToClosePool(fake.CreateFileA(name.c_str(), platform::OpenMode::Write));
    }
    FinishPoolCloses();
    return fake.Log;
}

// A seed that fails can be replayed: it gives the same order every time,
// and each seed an order of its own.
TEST(ClosePoolSchedule, ASeedGivesItsOwnOrderEveryTime) {
    std::set<std::vector<std::string>> orders;
    for (uint64_t seed = 0; seed <= 4; ++seed) {
        const std::vector<std::string> log = LogOfSeed(seed);
        EXPECT_EQ(LogOfSeed(seed), log) << "seed " << seed;
        orders.insert(log);
    }
    EXPECT_EQ(orders.size(), 5u);
}

// A run takes milliseconds: many seeds, for orders that only a few meet.
INSTANTIATE_TEST_SUITE_P(
    Seeded, ClosePoolTurns,
    testing::Combine(testing::ValuesIn(StartFailures), testing::ValuesIn(ScheduleSeeds(16))),
    [](const testing::TestParamInfo<std::tuple<StartFailure, uint64_t>>& info) {
        return std::string(std::get<0>(info.param).Name) + "_Seed" +
               std::to_string(std::get<1>(info.param));
    });

}  // namespace
