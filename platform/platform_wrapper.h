// A platform that passes every call on to another one. A wrapper that
// traces calls or makes some of them fail derives from it and overrides
// only the calls it cares about; the tests install one with
// platform::ScopedPlatform.
//
// REQUIRES: the target outlives the wrapper.
//
// Thread-safety: the wrapper adds no state; each call is as safe as the
// target's. A derived wrapper that keeps state guards it itself, since the
// close pool's threads call CloseHandle through it.
// Fatal end: calls reach it as they reach the target.
#pragma once

#include <cstdlib>

#include "platform/platform.h"

namespace platform {

class PlatformWrapper : public Platform {
public:
    explicit PlatformWrapper(Platform& target) : target_(target) {}

    const char* GetCommandLineA() override { return target_.GetCommandLineA(); }
    std::string GetModuleFileNameA() override { return target_.GetModuleFileNameA(); }
    Handle CreateFileA(const char* name, OpenMode mode) override {
        return target_.CreateFileA(name, mode);
    }
    bool ReadFile(Handle file, uint8_t* buffer, uint32_t size, uint32_t* read) override {
        return target_.ReadFile(file, buffer, size, read);
    }
    bool WriteFile(Handle file, const uint8_t* buffer, uint32_t size, uint32_t* written) override {
        return target_.WriteFile(file, buffer, size, written);
    }
    bool CloseHandle(Handle handle) override { return target_.CloseHandle(handle); }
    bool SetFilePointer(Handle file, uint64_t offset) override {
        return target_.SetFilePointer(file, offset);
    }
    bool SetEndOfFile(Handle file) override { return target_.SetEndOfFile(file); }
    bool DeleteFileA(const char* name) override { return target_.DeleteFileA(name); }
    FileType GetFileType(Handle file) override { return target_.GetFileType(file); }
    uint32_t GetLastError() override { return target_.GetLastError(); }
    Handle GetStdHandle(StdStream stream) override { return target_.GetStdHandle(stream); }
    bool UsesBackslashNames() override { return target_.UsesBackslashNames(); }

    int32_t RegOpenKeyExA(const char* subKey, Handle* key) override {
        return target_.RegOpenKeyExA(subKey, key);
    }
    int32_t RegQueryValueExA(Handle key, const char* name, uint32_t* type, uint8_t* data,
                             uint32_t* size) override {
        return target_.RegQueryValueExA(key, name, type, data, size);
    }
    void RegCloseKey(Handle key) override { target_.RegCloseKey(key); }
    // GetCommandLineW and RegQueryValueExW are Platform's own, which come
    // down to the byte calls here: a wrapper sees and fails them there.
    uint32_t AnsiPath(std::u16string_view path, std::string* ansi) override {
        return target_.AnsiPath(path, ansi);
    }

    Handle FindFirstFileA(const char* path) override { return target_.FindFirstFileA(path); }
    void FindClose(Handle search) override { target_.FindClose(search); }
    bool CreateProcessA(const char* commandLine, ProcessInfo* started) override {
        return target_.CreateProcessA(commandLine, started);
    }
    std::string QuotedArgument(std::string_view argument) override {
        return target_.QuotedArgument(argument);
    }
    uint32_t WaitForSingleObject(Handle processOrThread) override {
        return target_.WaitForSingleObject(processOrThread);
    }
    bool GetExitCodeProcess(Handle process, uint32_t* code) override {
        return target_.GetExitCodeProcess(process, code);
    }

    Handle CreateThread(ThreadProcedure procedure, void* parameter,
                        uint32_t stackReservation) override {
        return target_.CreateThread(procedure, parameter, stackReservation);
    }
    void InitializeSRWLock(SrwLock* lock) override { target_.InitializeSRWLock(lock); }
    void AcquireSRWLockExclusive(SrwLock* lock) override { target_.AcquireSRWLockExclusive(lock); }
    void ReleaseSRWLockExclusive(SrwLock* lock) override { target_.ReleaseSRWLockExclusive(lock); }
    void InitializeConditionVariable(ConditionVariable* condition) override {
        target_.InitializeConditionVariable(condition);
    }
    void SleepConditionVariableSRW(ConditionVariable* condition, SrwLock* lock) override {
        target_.SleepConditionVariableSRW(condition, lock);
    }
    void WakeConditionVariable(ConditionVariable* condition) override {
        target_.WakeConditionVariable(condition);
    }
    void WakeAllConditionVariable(ConditionVariable* condition) override {
        target_.WakeAllConditionVariable(condition);
    }
    void Sleep(uint32_t milliseconds) override { target_.Sleep(milliseconds); }

    void ShowMessageBox(const char* text, const char* caption) override {
        target_.ShowMessageBox(text, caption);
    }
    bool GetWindowStationFlags(uint32_t* flags) override {
        return target_.GetWindowStationFlags(flags);
    }
    bool WriteConsoleW(Handle console, const uint16_t* text, uint32_t length) override {
        return target_.WriteConsoleW(console, text, length);
    }
    Subsystem GetSubsystem() override { return target_.GetSubsystem(); }
    void ReportEventA(const char* text) override { target_.ReportEventA(text); }

    void SetFaultFilter(FaultHandler handler) override { target_.SetFaultFilter(handler); }
    uint32_t CodeAddress(const void* place) override { return target_.CodeAddress(place); }
    // The target's ExitProcess does not return either; a call through a
    // reference does not carry that promise, so it is kept here.
    [[noreturn]] void ExitProcess(uint32_t status) override {
        target_.ExitProcess(status);
        std::abort();
    }

private:
    Platform& target_;
};

}  // namespace platform
