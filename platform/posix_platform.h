// The Linux implementation of the platform layer. Its methods are spread
// over posix_platform.cpp (files, start-up, the console, faults, exit),
// posix_registry.cpp (HKEY_CURRENT_USER from a registry-export text file),
// posix_process.cpp (locating, starting and waiting for a program) and
// posix_threads.cpp (threads, the lock and condition variables).
// SystemPlatform() gives the one object, made at its first use.
//
// Thread-safety: the file calls, the lock and condition variables and the
// last error may be used from any thread (the close pool closes on its
// own); CreateThread, the join of a thread and its close are made by one
// thread, as platform.h says. The rest runs on the main thread.
// Fatal end: the fault handler runs on the faulting thread, on the
// alternate signal stack where that thread has one (the main thread only);
// it may use the file calls, the console and ExitProcess.
#pragma once

#include <sys/types.h>

#include "platform/platform.h"

namespace platform {

class PosixPlatform final : public Platform {
public:
    // Sets the signal dispositions the program relies on; made once, at
    // start-up, when the platform is first used.
    PosixPlatform();

    const char* GetCommandLineA() override;
    std::string GetModuleFileNameA() override;

    Handle CreateFileA(const char* name, OpenMode mode) override;
    bool ReadFile(Handle file, uint8_t* buffer, uint32_t size, uint32_t* read) override;
    bool WriteFile(Handle file, const uint8_t* buffer, uint32_t size, uint32_t* written) override;
    bool CloseHandle(Handle handle) override;
    bool SetFilePointer(Handle file, uint64_t offset) override;
    bool SetEndOfFile(Handle file) override;
    bool DeleteFileA(const char* name) override;
    FileType GetFileType(Handle file) override;
    uint32_t GetLastError() override;
    Handle GetStdHandle(StdStream stream) override;
    bool UsesBackslashNames() override;

    int32_t RegOpenKeyExA(const char* subKey, Handle* key) override;
    int32_t RegQueryValueExA(Handle key, const char* name, uint32_t* type, uint8_t* data,
                             uint32_t* size) override;
    void RegCloseKey(Handle key) override;

    Handle FindFirstFileA(const char* path) override;
    void FindClose(Handle search) override;
    bool CreateProcessA(const char* commandLine, ProcessInfo* started) override;
    std::string QuotedArgument(std::string_view argument) override;
    uint32_t WaitForSingleObject(Handle processOrThread) override;
    bool GetExitCodeProcess(Handle process, uint32_t* code) override;

    Handle CreateThread(ThreadProcedure procedure, void* parameter,
                        uint32_t stackReservation) override;
    void InitializeSRWLock(SrwLock* lock) override;
    void AcquireSRWLockExclusive(SrwLock* lock) override;
    void ReleaseSRWLockExclusive(SrwLock* lock) override;
    void InitializeConditionVariable(ConditionVariable* condition) override;
    void SleepConditionVariableSRW(ConditionVariable* condition, SrwLock* lock) override;
    void WakeConditionVariable(ConditionVariable* condition) override;
    void WakeAllConditionVariable(ConditionVariable* condition) override;
    void Sleep(uint32_t milliseconds) override;

    void ShowMessageBox(const char* text, const char* caption) override;
    bool GetWindowStationFlags(uint32_t* flags) override;
    bool WriteConsoleW(Handle console, const uint16_t* text, uint32_t length) override;
    Subsystem GetSubsystem() override;
    void ReportEventA(const char* text) override;
    void SetFaultFilter(FaultHandler handler) override;
    uint32_t CodeAddress(const void* place) override;
    [[noreturn]] void ExitProcess(uint32_t status) override;
};

// This platform is built for 64-bit Linux only, and says so here rather than
// fail quietly elsewhere: the handle ranges below start at 2^40, which a
// 32-bit Handle cannot hold, and SetFilePointer and SetEndOfFile take a
// 64-bit offset through off_t, which a 32-bit off_t would truncate past
// 2 GiB (a list file or a form file of a large batch).
static_assert(sizeof(Handle) >= 8, "the Linux platform's handle ranges need a 64-bit Handle");
static_assert(sizeof(off_t) >= 8, "the Linux platform's file offsets need a 64-bit off_t");

// Handles of this platform: file descriptors are their own handle; other
// kinds of object get handles in ranges of their own, so CloseHandle can
// tell them apart.
constexpr Handle ProcessHandleBase = Handle{1} << 40;
constexpr Handle ThreadHandleBase = Handle{2} << 40;
constexpr Handle SearchHandleBase = Handle{3} << 40;
constexpr Handle KeyHandleBase = Handle{4} << 40;
constexpr Handle OwnThreadHandleBase = Handle{5} << 40;  // threads of CreateThread

// The stack that a thread's fault handler runs on, so that a stack
// overflow is reported too: the report and the write-out of the open files
// need a few KiB of it, the signal's frame some more.
constexpr size_t FaultStackSize = 64 * 1024;
// Makes `stack` the calling thread's stack for signals (sigaltstack), or
// none with nullptr. Each thread has its own: a thread of CreateThread from
// its start to its end, the main thread from the filter's setting on.
void UseFaultStack(char* stack, size_t size);

// Closes a process or thread handle of a started program.
bool CloseProcessObject(Handle handle);
// Joins a thread of CreateThread (once; a later wait returns at once). The
// handle stays until CloseOwnThread.
uint32_t WaitForOwnThread(Handle thread);
// Closes the handle of a thread of CreateThread: one not joined yet is
// detached and goes on, and the system releases it when it ends.
bool CloseOwnThread(Handle thread);

}  // namespace platform
