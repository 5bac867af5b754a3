#include "tests/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using platform::Handle;

namespace {
constexpr Handle StdInput = 10;
constexpr Handle StdOutput = 11;
constexpr Handle StdError = 12;
constexpr Handle KeyHandle = 50;
constexpr Handle ThreadHandle = 60;

// The number of the fake's thread that runs on this one; the test's is 0.
thread_local size_t runningThread = 0;

// A misuse that would hang or corrupt a real program: the test stops here.
void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fake platform: %s\n", what);
    std::abort();
}

// A lock's room holds the number of its holder plus one, or 0.
uintptr_t Holder(const platform::SrwLock* lock) {
    return reinterpret_cast<uintptr_t>(lock->Room[0]);
}

void SetHolder(platform::SrwLock* lock, uintptr_t holder) {
    lock->Room[0] = reinterpret_cast<void*>(holder);
}
}  // namespace

FakePlatform::~FakePlatform() {
    for (size_t id = 1; id < threads_.size(); ++id) {
        Require(threads_[id]->Ended, "a thread it started never ended");
        threads_[id]->Worker.join();
    }
}

void FakePlatform::FailCall(int n, uint32_t error, bool persistent) {
    failures_.push_back({"", n, error, persistent});
}

void FakePlatform::FailCall(const std::string& kind, int n, uint32_t error, bool persistent) {
    failures_.push_back({kind, n, error, persistent});
}

bool FakePlatform::Fails(const char* kind) {
    ++Calls;
    int ofKind = ++CallsOfKind[kind];
    for (const Failure& f : failures_) {
        int count = f.Kind.empty() ? Calls : (f.Kind == kind ? ofKind : 0);
        if (count == 0) continue;
        if (count == f.N || (f.Persistent && count > f.N)) {
            lastError_ = f.Error;
            Log.push_back(std::string("FAIL ") + kind);
            return true;
        }
    }
    return false;
}

Handle FakePlatform::NewHandle() {
    Handle h = nextHandle_++;
    OpenHandles.insert(h);
    return h;
}

const char* FakePlatform::GetCommandLineA() {
    return CommandLine;
}

std::string FakePlatform::GetModuleFileNameA() {
    return "formsplit";
}

Handle FakePlatform::CreateFileA(const char* name, platform::OpenMode mode) {
    Log.push_back(std::string("CreateFileA ") + name);
    if (Fails("CreateFileA")) return platform::InvalidHandle;
    std::string n = name;
    for (const auto& [h, open] : files_) {
        if (open.Name == n) {
            lastError_ = platform::ErrorSharingViolation;
            return platform::InvalidHandle;
        }
    }
    bool isChar = CharDevices.count(n) != 0;
    if (Directories.count(n) != 0) {
        lastError_ = platform::ErrorAccessDenied;
        return platform::InvalidHandle;
    }
    if (mode == platform::OpenMode::Read) {
        if (!isChar && Files.count(n) == 0) {
            lastError_ = platform::ErrorFileNotFound;
            return platform::InvalidHandle;
        }
    } else {
        if (ReadOnlyFiles.count(n) != 0) {
            lastError_ = platform::ErrorAccessDenied;
            return platform::InvalidHandle;
        }
        if (!isChar) Files[n].clear();
    }
    Handle h = NewHandle();
    files_[h] = {n, mode, 0, isChar};
    return h;
}

bool FakePlatform::ReadFile(Handle file, uint8_t* buffer, uint32_t size, uint32_t* read) {
    *read = 0;
    if (Fails("ReadFile")) return false;
    auto it = files_.find(file);
    if (it == files_.end() || it->second.Mode != platform::OpenMode::Read) {
        lastError_ = platform::ErrorInvalidHandle;
        return false;
    }
    OpenFile& open = it->second;
    const std::string& content = Files[open.Name];
    size_t n = std::min<size_t>(size, content.size() - open.Position);
    if (ReadChunkLimit != 0) n = std::min<size_t>(n, ReadChunkLimit);
    std::memcpy(buffer, content.data() + open.Position, n);
    open.Position += n;
    *read = static_cast<uint32_t>(n);
    return true;
}

FakePlatform::OpenFile* FakePlatform::WritableFile(Handle file) {
    auto it = files_.find(file);
    if (it == files_.end() || it->second.Mode != platform::OpenMode::Write) {
        lastError_ = platform::ErrorInvalidHandle;
        return nullptr;
    }
    return &it->second;
}

// Writes at the file pointer, over what lies there and past the end. A
// failing write that takes part keeps the error that its failure set.
bool FakePlatform::WriteFile(Handle file, const uint8_t* buffer, uint32_t size, uint32_t* written) {
    *written = 0;
    WriteSizes.push_back(size);
    const bool failing = Fails("WriteFile");
    if (failing && (file == StdError || !FailingWritesTakePart)) return false;
    if (file == StdError) {
        StandardError.append(reinterpret_cast<const char*>(buffer), size);
        *written = size;
        return true;
    }
    const uint32_t failure = lastError_;
    OpenFile* open = WritableFile(file);
    if (open == nullptr) return false;
    const uint32_t taken = failing ? size / 2 : size;
    std::string& content = Files[open->Name];
    if (content.size() < open->Position) content.resize(open->Position, '\0');
    content.replace(open->Position, taken, reinterpret_cast<const char*>(buffer), taken);
    open->Position += taken;
    Log.push_back("WriteFile " + open->Name + " " + std::to_string(taken));
    *written = taken;
    lastError_ = failure;
    return !failing;
}

bool FakePlatform::CloseHandle(Handle handle) {
    bool failing = Fails("CloseHandle");
    auto file = files_.find(handle);
    if (file != files_.end()) Log.push_back("CloseHandle " + file->second.Name);
    // Like the real thing, a failing close still releases the handle.
    files_.erase(handle);
    threadHandles_.erase(handle);
    bool wasOpen = OpenHandles.erase(handle) != 0 || handle == ThreadHandle;
    if (failing) return false;
    if (!wasOpen) lastError_ = platform::ErrorInvalidHandle;
    return wasOpen;
}

bool FakePlatform::SetFilePointer(Handle file, uint64_t offset) {
    if (Fails("SetFilePointer")) return false;
    OpenFile* open = WritableFile(file);
    if (open == nullptr) return false;
    open->Position = static_cast<size_t>(offset);
    Log.push_back("SetFilePointer " + open->Name + " " + std::to_string(offset));
    return true;
}

bool FakePlatform::SetEndOfFile(Handle file) {
    if (Fails("SetEndOfFile")) return false;
    OpenFile* open = WritableFile(file);
    if (open == nullptr) return false;
    Files[open->Name].resize(open->Position);
    Log.push_back("SetEndOfFile " + open->Name);
    return true;
}

bool FakePlatform::DeleteFileA(const char* name) {
    Log.push_back(std::string("DeleteFileA ") + name);
    if (Fails("DeleteFileA")) return false;
    for (const auto& [h, open] : files_) {
        if (open.Name == name) {
            lastError_ = platform::ErrorSharingViolation;
            return false;
        }
    }
    if (Files.erase(name) == 0) {
        lastError_ = Directories.count(name) != 0 ? platform::ErrorAccessDenied
                                                  : platform::ErrorFileNotFound;
        return false;
    }
    return true;
}

platform::FileType FakePlatform::GetFileType(Handle file) {
    if (Fails("GetFileType")) return platform::FileType::Unknown;
    auto it = files_.find(file);
    if (file == StdError) return StandardErrorType;
    if (file == StdInput || file == StdOutput) return platform::FileType::Char;
    if (it == files_.end()) return platform::FileType::Unknown;
    return it->second.Char ? platform::FileType::Char : platform::FileType::Disk;
}

uint32_t FakePlatform::GetLastError() {
    return lastError_;
}

Handle FakePlatform::GetStdHandle(platform::StdStream stream) {
    switch (stream) {
        case platform::StdStream::Input: return StdInput;
        case platform::StdStream::Output: return StdOutput;
        case platform::StdStream::Error: break;
    }
    return HasStandardError ? StdError : 0;
}

bool FakePlatform::UsesBackslashNames() {
    return UseBackslashes;
}

int32_t FakePlatform::RegOpenKeyExA(const char* subKey, Handle* key) {
    Log.push_back(std::string("RegOpenKeyExA ") + subKey);
    if (Fails("RegOpenKeyExA")) return static_cast<int32_t>(lastError_);
    if (!KeyExists || std::strcmp(subKey, "Software\\Ormu6") != 0) return 2;
    *key = KeyHandle;
    OpenHandles.insert(KeyHandle);
    return platform::ErrorSuccess;
}

int32_t FakePlatform::RegQueryValueExA(Handle key, const char* name, uint32_t* type, uint8_t* data,
                                       uint32_t* size) {
    if (Fails("RegQueryValueExA")) return static_cast<int32_t>(lastError_);
    if (key != KeyHandle) return 6;
    auto it = Values.find(name);
    if (it == Values.end()) return 2;  // ERROR_FILE_NOT_FOUND
    const FakeRegistryValue& v = it->second;
    *type = v.Type;
    uint32_t needed = static_cast<uint32_t>(v.Data.size());
    if (data != nullptr) {
        if (*size < needed) {
            *size = needed;
            return 234;  // ERROR_MORE_DATA
        }
        std::memcpy(data, v.Data.data(), needed);
    }
    *size = needed;
    return platform::ErrorSuccess;
}

void FakePlatform::RegCloseKey(Handle key) {
    Log.push_back("RegCloseKey");
    OpenHandles.erase(key);
}

Handle FakePlatform::FindFirstFileA(const char* path) {
    Log.push_back(std::string("FindFirstFileA ") + path);
    if (Fails("FindFirstFileA")) return platform::InvalidHandle;
    if (Files.count(path) == 0 && Directories.count(path) == 0) {
        lastError_ = platform::ErrorFileNotFound;
        return platform::InvalidHandle;
    }
    return NewHandle();
}

void FakePlatform::FindClose(Handle search) {
    OpenHandles.erase(search);
}

std::string FakePlatform::QuotedArgument(std::string_view argument) {
    return "\"" + std::string(argument) + "\"";
}

bool FakePlatform::CreateProcessA(const char* commandLine, platform::ProcessInfo* started) {
    Log.push_back(std::string("CreateProcessA ") + commandLine);
    StartedCommandLines.push_back(commandLine);
    if (Fails("CreateProcessA")) return false;
    if (!ListFileName.empty()) ListedAtStart.push_back(Files[ListFileName]);
    started->Process = NewHandle();
    started->Thread = ThreadHandle;
    return true;
}

uint32_t FakePlatform::WaitForSingleObject(Handle processOrThread) {
    auto thread = threadHandles_.find(processOrThread);
    if (thread != threadHandles_.end()) {
        std::unique_lock<std::mutex> held(turnLock_);
        Thread& waited = *threads_[thread->second];
        if (!waited.Ended) WaitFor(held, &waited);
        return 0;
    }
    const Handle process = processOrThread;
    if (Fails("WaitForSingleObject") || WaitFails || OpenHandles.count(process) == 0) {
        return platform::WaitFailed;
    }
    return 0;
}

bool FakePlatform::GetExitCodeProcess(Handle process, uint32_t* code) {
    if (Fails("GetExitCodeProcess") || OpenHandles.count(process) == 0) return false;
    *code = ProgramExitCode;
    return true;
}

FakePlatform::Thread& FakePlatform::Running() {
    if (threads_.empty()) threads_.push_back(std::make_unique<Thread>());
    return *threads_[runningThread];
}

void FakePlatform::PassTurn() {
    for (size_t id = 0; id < threads_.size(); ++id) {
        if (!threads_[id]->Ended && threads_[id]->WaitsFor == nullptr) {
            turn_ = id;
            turnPassed_.notify_all();
            return;
        }
    }
    Require(false, "every thread waits: a wake was lost");
}

void FakePlatform::WaitFor(std::unique_lock<std::mutex>& held, const void* what) {
    Thread& me = Running();
    me.WaitsFor = what;
    me.WaitNumber = ++waits_;
    PassTurn();
    const size_t id = runningThread;
    turnPassed_.wait(held, [&] { return turn_ == id; });
}

void FakePlatform::EndThread(size_t id) {
    std::lock_guard<std::mutex> held(turnLock_);
    Thread& ended = *threads_[id];
    ended.Ended = true;
    for (auto& thread : threads_) {
        if (thread->WaitsFor == &ended) thread->WaitsFor = nullptr;
    }
    PassTurn();
}

Handle FakePlatform::CreateThread(platform::ThreadProcedure procedure, void* parameter, uint32_t) {
    if (Fails("CreateThread")) return platform::InvalidHandle;
    std::lock_guard<std::mutex> held(turnLock_);
    Running();  // the test's own thread is number 0 from the first thread on
    const size_t id = threads_.size();
    threads_.push_back(std::make_unique<Thread>());
    threads_[id]->Worker = std::thread([this, id, procedure, parameter] {
        runningThread = id;
        {
            std::unique_lock<std::mutex> waiting(turnLock_);
            turnPassed_.wait(waiting, [&] { return turn_ == id; });
        }
        procedure(parameter);
        EndThread(id);
    });
    const Handle handle = NewHandle();
    threadHandles_[handle] = id;
    return handle;
}

void FakePlatform::InitializeSRWLock(platform::SrwLock* lock) {
    SetHolder(lock, 0);
}

// Only one thread runs at a time: a lock found taken is held by a thread
// that waits, and would never be given up.
void FakePlatform::AcquireSRWLockExclusive(platform::SrwLock* lock) {
    Require(Holder(lock) == 0, "a lock is taken that a waiting thread holds, or taken twice");
    SetHolder(lock, runningThread + 1);
}

void FakePlatform::ReleaseSRWLockExclusive(platform::SrwLock* lock) {
    Require(Holder(lock) == runningThread + 1, "a lock is given up that its thread does not hold");
    SetHolder(lock, 0);
}

void FakePlatform::InitializeConditionVariable(platform::ConditionVariable*) {}

void FakePlatform::SleepConditionVariableSRW(platform::ConditionVariable* condition,
                                             platform::SrwLock* lock) {
    ReleaseSRWLockExclusive(lock);
    {
        std::unique_lock<std::mutex> held(turnLock_);
        WaitFor(held, condition);
    }
    AcquireSRWLockExclusive(lock);
}

void FakePlatform::WakeConditionVariable(platform::ConditionVariable* condition) {
    std::lock_guard<std::mutex> held(turnLock_);
    Thread* first = nullptr;
    for (auto& thread : threads_) {
        if (thread->WaitsFor == condition &&
            (first == nullptr || thread->WaitNumber < first->WaitNumber))
            first = thread.get();
    }
    if (first != nullptr) first->WaitsFor = nullptr;
}

void FakePlatform::WakeAllConditionVariable(platform::ConditionVariable* condition) {
    std::lock_guard<std::mutex> held(turnLock_);
    for (auto& thread : threads_) {
        if (thread->WaitsFor == condition) thread->WaitsFor = nullptr;
    }
}

void FakePlatform::Sleep(uint32_t) {
    Require(false, "a thread sleeps, which only the end of a fault on another thread does");
}

void FakePlatform::ShowMessageBox(const char* text, const char* caption) {
    Boxes.push_back({text, caption});
}

bool FakePlatform::GetWindowStationFlags(uint32_t* flags) {
    if (Fails("GetWindowStationFlags")) return false;
    *flags = WindowStationFlags;
    return true;
}

bool FakePlatform::WriteConsoleW(Handle console, const uint16_t* text, uint32_t length) {
    if (Fails("WriteConsoleW")) return false;
    if (console != StdError || StandardErrorType != platform::FileType::Char) {
        lastError_ = platform::ErrorInvalidHandle;
        return false;
    }
    Console.append(text, text + length);
    return true;
}

platform::Subsystem FakePlatform::GetSubsystem() {
    return LinkedAs;
}

void FakePlatform::SetFaultFilter(platform::FaultHandler handler) {
    FaultFilter = handler;
}

uint32_t FakePlatform::CodeAddress(const void* place) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place));
}

void FakePlatform::ExitProcess(uint32_t status) {
    throw FakeExit{status};
}
