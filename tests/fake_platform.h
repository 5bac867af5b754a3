// A platform for tests: an in-memory file system, registry and program
// table, in which any call can be made to fail.
//
// Calls are counted from 1 in the order the program makes them. A failure
// armed for call N (of every kind, or of one kind) makes that call fail with
// a chosen Win32 error; a persistent one fails every matching call from N on.
// Message boxes are recorded instead of shown, and ExitProcess throws
// FakeExit, so a whole run can take place inside a test.
//
// Its threads are real threads that take turns: one runs at a time, until
// it sleeps on a condition variable, waits for a thread or ends; then the
// lowest-numbered thread that can go on runs, the test's own thread (0)
// first. So the calls of a run come in one order, the same every time, and
// the work handed to a thread is done where the handing thread waits.
// Waiting for a thread is not counted (it does not fail for a thread).
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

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
    uint32_t ReadChunkLimit = 0;  // when set, ReadFile delivers at most this many bytes a call
    uint32_t WindowStationFlags = platform::WindowStationVisible;
    platform::FileType StandardErrorType = platform::FileType::Char;
    bool HasStandardError = true;  // else GetStdHandle gives the null handle for it
    // A failing WriteFile first takes the first half of its bytes and says
    // so, as a full disk that takes part of a write.
    bool FailingWritesTakePart = false;
    platform::Subsystem LinkedAs = platform::Subsystem::Gui;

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
        const void* WaitsFor = nullptr;  // a condition variable or a Thread; null: it can go on
        uint64_t WaitNumber = 0;         // waits are woken in the order they began
        bool Ended = false;
    };
    std::vector<Failure> failures_;
    std::map<platform::Handle, OpenFile> files_;
    platform::Handle nextHandle_ = 100;
    uint32_t lastError_ = 0;
    // threads_[0] is the test's own thread; the turn goes to one at a time.
    std::vector<std::unique_ptr<Thread>> threads_;
    std::map<platform::Handle, size_t> threadHandles_;
    size_t turn_ = 0;
    uint64_t waits_ = 0;
    std::mutex turnLock_;
    std::condition_variable turnPassed_;

    // Counts a call; true when it is to fail (the error is then set).
    bool Fails(const char* kind);
    platform::Handle NewHandle();
    // The file open for writing under `file`, or null (the error is then set).
    OpenFile* WritableFile(platform::Handle file);
    Thread& Running();
    // With turnLock_ held: the running thread waits for `what`, and has the
    // turn again when it can go on.
    void WaitFor(std::unique_lock<std::mutex>& held, const void* what);
    void PassTurn();
    void EndThread(size_t id);
};
