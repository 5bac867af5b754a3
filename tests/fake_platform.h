// A platform for tests: an in-memory file system, registry and program
// table, in which any call can be made to fail.
//
// Calls are counted from 1 in the order the program makes them. A failure
// armed for call N (of every kind, or of one kind) makes that call fail with
// a chosen Win32 error; a persistent one fails every matching call from N on.
// Message boxes are recorded instead of shown, and ExitProcess throws
// FakeExit, so a whole run can take place inside a test.
//
// Its threads are real threads that take turns: one runs at a time, and the
// turn passes only at points of the fake's own, so that the calls of a run
// come in one order for a given schedule:
// - ScheduleSeed 0: a thread runs until it sleeps on a condition variable,
//   waits for a lock or a thread, or ends; then the lowest-numbered thread
//   that can go on runs, the test's own thread (0) first. The work handed to
//   a thread is done where the handing thread waits.
// - Any other seed: the turn may also pass at every lock, release, wake,
//   sleep and close (after the close is counted, before it takes effect, as
//   a slow close lets others run), to a thread that can go on drawn by a
//   generator started from the seed. The same seed gives the same order and
//   the same call numbers, so a failure armed at call N meets the same
//   run up to N, and a run that fails under a seed fails again under it.
// ScheduleSeeds() names the seeds a suite runs over; a test run over them
// ends its name in "Seed" and the seed. To replay a seed, or try a new one
// (in formsplit_tests or close_pool_tests alike):
//   FORMSPLIT_SCHEDULE_SEED=12345 formsplit_tests --gtest_filter='*Seed12345'
// Where every thread waits (a wake was lost, or a lock is held by a thread
// that waits for another), the test process stops with the seed in its
// message: a real program would hang there.
//
// Thread-safety: as only one thread runs at a time, its fields and members
// need no lock: the test sets and reads the fields from its own thread, in
// its turn (outside the program's calls); the program's threads use it each
// in its turn. The seed is set before the first thread starts. A thread's
// last error is its own, as on Windows. Waiting for a thread is not counted
// (it does not fail for a thread).
// Lifetime: every thread it started must have ended before it is destroyed
// (a run ends its threads before it ends the process).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ansi_path.h"
#include "platform/platform.h"

struct FakeExit {
    uint32_t Status;
};

struct FakeBox {
    std::string Text;
    std::string Caption;
};

struct FakeRegistryValue {
    uint32_t Type;
    std::string Data;  // the stored bytes, terminator included where there is one
};

// Where the ANSI form of a name comes from in the tests: short paths from
// a table (a path not listed is not there), the code page from the class
// that derives.
class TableShortPaths : public platform::AnsiNameSource {
public:
    explicit TableShortPaths(const std::map<std::u16string, std::u16string>& shortPaths)
        : shortPaths_(shortPaths) {}
    bool ShortPath(const std::u16string& path, std::u16string* shortPath, uint32_t* error) override;

private:
    const std::map<std::u16string, std::u16string>& shortPaths_;
};

class FakePlatform final : public platform::Platform {
public:
    FakePlatform() = default;
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;
    // Every thread it started must have ended.
    ~FakePlatform() override;

    // --- what the test sets up ---
    std::map<std::string, std::string> Files;  // name -> content
    std::set<std::string> Directories;         // entries that are folders
    std::set<std::string> CharDevices;         // names that open as a character device
    std::set<std::string> ReadOnlyFiles;       // existing files that cannot be written
    bool KeyExists = false;                    // HKCU\Software\Ormu6
    std::map<std::string, FakeRegistryValue> Values;
    uint32_t ProgramExitCode = 0;  // of every program started
    bool WaitFails = false;
    const char* CommandLine = nullptr;  // what GetCommandLineA returns
    // When not empty, what GetCommandLineW returns; else CommandLine's bytes,
    // one a unit.
    std::u16string WideCommandLine;
    // For AnsiPath: the ANSI code page has the units up to 0xFF, as the
    // bytes of that value; the short path of every path there is to shorten
    // (the path itself where its drive keeps no short names). A path not
    // listed is not there.
    std::map<std::u16string, std::u16string> ShortPaths;
    uint32_t ReadChunkLimit = 0;  // when set, ReadFile delivers at most this many bytes a call
    uint32_t WindowStationFlags = platform::WindowStationVisible;
    platform::FileType StandardErrorType = platform::FileType::Char;
    bool HasStandardError = true;  // else GetStdHandle gives the null handle for it
    // A failing WriteFile first takes the first half of its bytes and says
    // so, as a full disk that takes part of a write.
    bool FailingWritesTakePart = false;
    platform::Subsystem LinkedAs = platform::Subsystem::Gui;
    uint64_t ScheduleSeed = 0;  // see the top of this file

    void FailCall(int n, uint32_t error, bool persistent = false);
    void FailCall(const std::string& kind, int n, uint32_t error, bool persistent = false);

    // --- what the test reads afterwards ---
    int Calls = 0;                           // every call so far
    std::map<std::string, int> CallsOfKind;  // by method name
    // "CreateFileA name", "WriteFile name 512", "CloseHandle name", ...
    std::vector<std::string> Log;
    std::vector<FakeBox> Boxes;
    std::string StandardError;  // what was written to the standard error handle
    std::u16string Console;     // what was written to it as a console (WriteConsoleW)
    std::vector<std::string> StartedCommandLines;
    std::vector<std::string> ListedAtStart;  // the list file's content when the program started
    std::set<platform::Handle> OpenHandles;  // files, keys, searches, processes still open
    std::vector<uint32_t> WriteSizes;        // size of every WriteFile call
    std::vector<std::string> Events;         // the texts the event log took, in order

    // --- the platform ---
    const char* GetCommandLineA() override;
    std::string GetModuleFileNameA() override;
    platform::Handle CreateFileA(const char* name, platform::OpenMode mode) override;
    bool ReadFile(platform::Handle file, uint8_t* buffer, uint32_t size, uint32_t* read) override;
    bool WriteFile(platform::Handle file, const uint8_t* buffer, uint32_t size,
                   uint32_t* written) override;
    bool CloseHandle(platform::Handle handle) override;
    bool SetFilePointer(platform::Handle file, uint64_t offset) override;
    bool SetEndOfFile(platform::Handle file) override;
    // Refuses a file that is open, as Windows does a file opened without
    // sharing.
    bool DeleteFileA(const char* name) override;
    platform::FileType GetFileType(platform::Handle file) override;
    uint32_t GetLastError() override;
    platform::Handle GetStdHandle(platform::StdStream stream) override;
    bool UsesBackslashNames() override;
    int32_t RegOpenKeyExA(const char* subKey, platform::Handle* key) override;
    int32_t RegQueryValueExA(platform::Handle key, const char* name, uint32_t* type, uint8_t* data,
                             uint32_t* size) override;
    void RegCloseKey(platform::Handle key) override;
    bool GetCommandLineW(std::u16string* commandLine) override;
    uint32_t AnsiPath(std::u16string_view path, std::string* ansi) override;
    platform::Handle FindFirstFileA(const char* path) override;
    void FindClose(platform::Handle search) override;
    bool CreateProcessA(const char* commandLine, platform::ProcessInfo* started) override;
    // In plain quotes, as on Windows, whose names hold no double quote.
    std::string QuotedArgument(std::string_view argument) override;
    uint32_t WaitForSingleObject(platform::Handle processOrThread) override;
    bool GetExitCodeProcess(platform::Handle process, uint32_t* code) override;
    platform::Handle CreateThread(platform::ThreadProcedure procedure, void* parameter,
                                  uint32_t stackReservation) override;
    void InitializeSRWLock(platform::SrwLock* lock) override;
    void AcquireSRWLockExclusive(platform::SrwLock* lock) override;
    void ReleaseSRWLockExclusive(platform::SrwLock* lock) override;
    void InitializeConditionVariable(platform::ConditionVariable* condition) override;
    void SleepConditionVariableSRW(platform::ConditionVariable* condition,
                                   platform::SrwLock* lock) override;
    void WakeConditionVariable(platform::ConditionVariable* condition) override;
    void WakeAllConditionVariable(platform::ConditionVariable* condition) override;
    // Only the fatal end of a fault on another thread sleeps, and the fake's
    // threads do not fault: a sleep is a misuse, and stops the test.
    void Sleep(uint32_t milliseconds) override;
    void ShowMessageBox(const char* text, const char* caption) override;
    bool GetWindowStationFlags(uint32_t* flags) override;
    // A standard error of the type Char is a console.
    bool WriteConsoleW(platform::Handle console, const uint16_t* text, uint32_t length) override;
    platform::Subsystem GetSubsystem() override;
    // Records the text, unless the call is made to fail: a log that refuses.
    void ReportEventA(const char* text) override;
    void SetFaultFilter(platform::FaultHandler handler) override;
    uint32_t CodeAddress(const void* place) override;
    [[noreturn]] void ExitProcess(uint32_t status) override;

    platform::FaultHandler FaultFilter = nullptr;
    bool UseBackslashes = false;
    std::string ListFileName;  // whose content ListedAtStart takes

private:
    struct Failure {
        std::string Kind;  // empty: any kind
        int N;
        uint32_t Error;
        bool Persistent;
    };
    struct OpenFile {
        std::string Name;
        platform::OpenMode Mode;
        size_t Position;
        bool Char;
    };
    struct Thread {
        std::thread Worker;
        std::condition_variable Turn;  // notified when the turn passes to it
        // A condition variable, a lock or a Thread; null: it can go on.
        const void* WaitsFor = nullptr;
        uint64_t WaitNumber = 0;  // waits are woken in the order they began
        uint32_t LastError = 0;
        bool Ended = false;
    };
    std::vector<Failure> failures_;
    std::map<platform::Handle, OpenFile> files_;
    platform::Handle nextHandle_ = 100;
    // threads_[0] is the test's own thread; the turn goes to one at a time.
    std::vector<std::unique_ptr<Thread>> threads_;
    std::map<platform::Handle, size_t> threadHandles_;
    size_t turn_ = 0;
    uint64_t waits_ = 0;
    uint64_t draws_ = 0;  // numbers drawn from the schedule's generator
    std::mutex turnLock_;

    // Counts a call; true when it is to fail (the error is then set).
    bool Fails(const char* kind);
    platform::Handle NewHandle();
    // The file open for writing under `file`, or null (the error is then set).
    OpenFile* WritableFile(platform::Handle file);
    Thread& Running();
    uint32_t& LastError();
    // With turnLock_ held: the next number of the schedule's generator.
    uint64_t Draw();
    static constexpr size_t NoThread = ~size_t{0};
    // With turnLock_ held: the thread that runs next, of those that can go
    // on but `passedOver`; that one where no other can.
    size_t NextTurn(size_t passedOver);
    // With turnLock_ held: the running thread waits for `what`, and has the
    // turn again when it can go on.
    void WaitFor(std::unique_lock<std::mutex>& held, const void* what);
    void PassTurn(size_t to);
    void AwaitTurn(std::unique_lock<std::mutex>& held);
    // Where a seed is set, the turn may pass here to another thread.
    void SwitchPoint();
    void Unlock(platform::SrwLock* lock);
    void EndThread(size_t id);
};

// The schedules a suite that starts threads runs over: ScheduleSeed 0, the
// seeds 1 to `seeded`, and the one FORMSPLIT_SCHEDULE_SEED names, if any.
// Each seed reruns the suite: a suite chooses as many as its time allows.
std::vector<uint64_t> ScheduleSeeds(uint64_t seeded);
