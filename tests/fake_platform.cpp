/*
 * A fake of the platform for tests. Files are strings in maps keyed by name, handles come from a
 * counter and are tracked in OpenHandles, many calls are logged to Log, and any call can be made
 * to fail by its count. Threads started through it are real std::threads, but only the one holding
 * the turn goes on. The turn passes under turnLock_ when a thread waits and at switch points, in
 * an order drawn from ScheduleSeed, so a seed replays the same interleaving. SRW locks and
 * condition variables are built on the turn: a waiting thread records in WaitsFor what it waits
 * for, and it is passed over until an unlock or wake clears that.
 */
#include "tests/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ansi_path.h"

using platform::Handle;

namespace {
// Fixed numbers for the standard streams, the registry key and a started program's thread.
// GetStdHandle, GetFileType, WriteFile, WriteConsoleW and CloseHandle recognise them by value.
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
    // Aborts the whole test process, so a misuse on a worker thread cannot be caught and carried
    // past.
    std::abort();
}

// A lock's room holds the number of its holder plus one, or 0.
uintptr_t Holder(const platform::SrwLock* lock) {
    // The holder is stored as runningThread + 1, so the test's own thread 0 holds a lock as 1. For
    // example, worker 2 stores 3.
    return reinterpret_cast<uintptr_t>(lock->Room[0]);
}

void SetHolder(platform::SrwLock* lock, uintptr_t holder) {
    lock->Room[0] = reinterpret_cast<void*>(holder);
}
}  // namespace

// Entry 0 is the test's own thread and has no Worker, so joining starts at 1. A worker that has
// not ended would still be waiting for a turn and could never be joined, so the test aborts
// instead.
FakePlatform::~FakePlatform() {
    for (size_t id = 1; id < threads_.size(); ++id) {
        Require(threads_[id]->Ended, "a thread it started never ended");
        threads_[id]->Worker.join();
    }
}

// A failure with no kind counts every call, of whatever kind (Calls).
void FakePlatform::FailCall(int n, uint32_t error, bool persistent) {
    failures_.push_back({"", n, error, persistent});
}

void FakePlatform::FailCall(const std::string& kind, int n, uint32_t error, bool persistent) {
    failures_.push_back({kind, n, error, persistent});
}

// Counts the call before checking, so failed calls are counted too. The first failure that matches
// wins. For FailCall("CreateThread", 2, e, true), the first start passes and the second and every
// later one fail, setting e and logging "FAIL CreateThread". Without persistent, only the second
// fails.
bool FakePlatform::Fails(const char* kind) {
    ++Calls;
    int ofKind = ++CallsOfKind[kind];
    for (const Failure& f : failures_) {
        int count = f.Kind.empty() ? Calls : (f.Kind == kind ? ofKind : 0);
        if (count == 0) continue;
        if (count == f.N || (f.Persistent && count > f.N)) {
            LastError() = f.Error;
            Log.push_back(std::string("FAIL ") + kind);
            return true;
        }
    }
    return false;
}

// Every handle it gives is entered in OpenHandles, which a test can require to be empty at its
// end.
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

// Logs before the failure check, so a failed open is in the log as well. A name already open, in
// either mode, is refused with a sharing violation.
Handle FakePlatform::CreateFileA(const char* name, platform::OpenMode mode) {
    Log.push_back(std::string("CreateFileA ") + name);
    if (Fails("CreateFileA")) return platform::InvalidHandle;
    std::string n = name;
    for (const auto& [h, open] : files_) {
        if (open.Name == n) {
            LastError() = platform::ErrorSharingViolation;
            return platform::InvalidHandle;
        }
    }
    bool isChar = CharDevices.count(n) != 0;
    if (Directories.count(n) != 0) {
        LastError() = platform::ErrorAccessDenied;
        return platform::InvalidHandle;
    }
    if (mode == platform::OpenMode::Read) {
        if (!isChar && Files.count(n) == 0) {
            LastError() = platform::ErrorFileNotFound;
            return platform::InvalidHandle;
        }
    } else {
        if (ReadOnlyFiles.count(n) != 0) {
            LastError() = platform::ErrorAccessDenied;
            return platform::InvalidHandle;
        }
        // Opening for writing empties an existing file or makes a new one, but leaves a character
        // device as it is.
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
        LastError() = platform::ErrorInvalidHandle;
        return false;
    }
    OpenFile& open = it->second;
    const std::string& content = Files[open.Name];
    // Reads on from Position. At the end n is 0, and the call returns true with *read = 0.
    size_t n = std::min<size_t>(size, content.size() - open.Position);
    // A nonzero ReadChunkLimit caps each read: a limit of 3 on 10 bytes gives 3, 3, 3, 1, then 0.
    if (ReadChunkLimit != 0) n = std::min<size_t>(n, ReadChunkLimit);
    std::memcpy(buffer, content.data() + open.Position, n);
    open.Position += n;
    *read = static_cast<uint32_t>(n);
    return true;
}

// Only a handle opened for writing passes; any other sets ErrorInvalidHandle.
FakePlatform::OpenFile* FakePlatform::WritableFile(Handle file) {
    auto it = files_.find(file);
    if (it == files_.end() || it->second.Mode != platform::OpenMode::Write) {
        LastError() = platform::ErrorInvalidHandle;
        return nullptr;
    }
    return &it->second;
}

// Writes at the file pointer, over what lies there and past the end. A
// failing write that takes part keeps the error that its failure set.
bool FakePlatform::WriteFile(Handle file, const uint8_t* buffer, uint32_t size, uint32_t* written) {
    *written = 0;
    // Every requested size is recorded, even that of a write that fails.
    WriteSizes.push_back(size);
    const bool failing = Fails("WriteFile");
    if (failing && (file == StdError || !FailingWritesTakePart)) return false;
    if (file == StdError) {
        StandardError.append(reinterpret_cast<const char*>(buffer), size);
        *written = size;
        return true;
    }
    // Kept so that WritableFile cannot change the error a partial failing write reports; it is
    // restored before returning.
    const uint32_t failure = LastError();
    OpenFile* open = WritableFile(file);
    if (open == nullptr) return false;
    // A failing write that takes part writes half: for size 9, 4 bytes are written, *written is 4
    // and it returns false.
    const uint32_t taken = failing ? size / 2 : size;
    std::string& content = Files[open->Name];
    // A pointer set past the end leaves a gap, which is filled with zero bytes before the write
    // lands.
    if (content.size() < open->Position) content.resize(open->Position, '\0');
    content.replace(open->Position, taken, reinterpret_cast<const char*>(buffer), taken);
    open->Position += taken;
    Log.push_back("WriteFile " + open->Name + " " + std::to_string(taken));
    *written = taken;
    LastError() = failure;
    return !failing;
}

// The close is counted as it begins and takes effect after a switch point,
// as a close that takes long lets the other threads run meanwhile.
bool FakePlatform::CloseHandle(Handle handle) {
    // The failure is counted before the switch point and the close takes effect after it, so other
    // threads can run between the two.
    const bool failing = Fails("CloseHandle");
    SwitchPoint();
    auto file = files_.find(handle);
    if (file != files_.end()) Log.push_back("CloseHandle " + file->second.Name);
    // Like the real thing, a failing close still releases the handle.
    files_.erase(handle);
    threadHandles_.erase(handle);
    // ThreadHandle is never entered in OpenHandles, so its close succeeds by this test alone.
    bool wasOpen = OpenHandles.erase(handle) != 0 || handle == ThreadHandle;
    if (failing) return false;
    if (!wasOpen) LastError() = platform::ErrorInvalidHandle;
    return wasOpen;
}

bool FakePlatform::SetFilePointer(Handle file, uint64_t offset) {
    if (Fails("SetFilePointer")) return false;
    OpenFile* open = WritableFile(file);
    if (open == nullptr) return false;
    // The position may pass the file's end; WriteFile and SetEndOfFile fill the gap with zero
    // bytes.
    open->Position = static_cast<size_t>(offset);
    Log.push_back("SetFilePointer " + open->Name + " " + std::to_string(offset));
    return true;
}

bool FakePlatform::SetEndOfFile(Handle file) {
    if (Fails("SetEndOfFile")) return false;
    OpenFile* open = WritableFile(file);
    if (open == nullptr) return false;
    // Cuts the file at the pointer, or lengthens it with zero bytes.
    Files[open->Name].resize(open->Position);
    Log.push_back("SetEndOfFile " + open->Name);
    return true;
}

bool FakePlatform::DeleteFileA(const char* name) {
    Log.push_back(std::string("DeleteFileA ") + name);
    if (Fails("DeleteFileA")) return false;
    // A file still open cannot be deleted.
    for (const auto& [h, open] : files_) {
        if (open.Name == name) {
            LastError() = platform::ErrorSharingViolation;
            return false;
        }
    }
    if (Files.erase(name) == 0) {
        LastError() = Directories.count(name) != 0 ? platform::ErrorAccessDenied
                                                   : platform::ErrorFileNotFound;
        return false;
    }
    return true;
}

platform::FileType FakePlatform::GetFileType(Handle file) {
    if (Fails("GetFileType")) return platform::FileType::Unknown;
    auto it = files_.find(file);
    // The standard error's type is whatever the test sets in StandardErrorType; input and output
    // are always character devices.
    if (file == StdError) return StandardErrorType;
    if (file == StdInput || file == StdOutput) return platform::FileType::Char;
    if (it == files_.end()) return platform::FileType::Unknown;
    return it->second.Char ? platform::FileType::Char : platform::FileType::Disk;
}

uint32_t FakePlatform::GetLastError() {
    return LastError();
}

Handle FakePlatform::GetStdHandle(platform::StdStream stream) {
    switch (stream) {
        case platform::StdStream::Input: return StdInput;
        case platform::StdStream::Output: return StdOutput;
        case platform::StdStream::Error: break;
    }
    // With HasStandardError false, the error stream's handle is 0.
    return HasStandardError ? StdError : 0;
}

bool FakePlatform::UsesBackslashNames() {
    return UseBackslashes;
}

int32_t FakePlatform::RegOpenKeyExA(const char* subKey, Handle* key) {
    Log.push_back(std::string("RegOpenKeyExA ") + subKey);
    if (Fails("RegOpenKeyExA")) return static_cast<int32_t>(LastError());
    // Only this one subkey exists, and only while KeyExists. Any other gets 2, the same code as a
    // missing value.
    if (!KeyExists || std::strcmp(subKey, "Software\\Ormu6") != 0) return 2;
    *key = KeyHandle;
    // Entered in OpenHandles, so a test can tell if RegCloseKey was left out.
    OpenHandles.insert(KeyHandle);
    return platform::ErrorSuccess;
}

int32_t FakePlatform::RegQueryValueExA(Handle key, const char* name, uint32_t* type, uint8_t* data,
                                       uint32_t* size) {
    if (Fails("RegQueryValueExA")) return static_cast<int32_t>(LastError());
    if (key != KeyHandle) return 6;
    auto it = Values.find(name);
    if (it == Values.end()) return 2;  // ERROR_FILE_NOT_FOUND
    const FakeRegistryValue& v = it->second;
    *type = v.Type;
    uint32_t needed = static_cast<uint32_t>(v.Data.size());
    // With data null, only the needed size is reported. A buffer too small gets the needed size
    // back with 234: a 10-byte value asked with *size 4 returns 234 and *size 10.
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

bool FakePlatform::GetCommandLineW(std::u16string* commandLine) {
    // An empty WideCommandLine falls back to the base Platform's.
    if (WideCommandLine.empty()) return Platform::GetCommandLineW(commandLine);
    *commandLine = WideCommandLine;
    return true;
}

bool TableShortPaths::ShortPath(const std::u16string& path, std::u16string* shortPath,
                                uint32_t* error) {
    // Only paths in the table have a short form; any other fails with ErrorPathNotFound.
    const auto found = shortPaths_.find(path);
    if (found == shortPaths_.end()) {
        *error = platform::ErrorPathNotFound;
        return false;
    }
    *shortPath = found->second;
    return true;
}

namespace {

// The ANSI code page of the fake: the units up to 0xFF, as the bytes of
// that value.
class FakeAnsiNames final : public TableShortPaths {
public:
    using TableShortPaths::TableShortPaths;

    bool ToAnsi(std::u16string_view text, std::string* bytes) override {
        bytes->clear();
        bool exact = true;
        for (const char16_t unit : text) {
            exact = exact && unit <= 0xFF;
            // 0xE9 becomes the byte 0xE9 and keeps the result exact; 0x151 becomes '?' and makes
            // it false.
            bytes->push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
        }
        return exact;
    }
};

}  // namespace

uint32_t FakePlatform::AnsiPath(std::u16string_view path, std::string* ansi) {
    FakeAnsiNames names(ShortPaths);
    // Passes the fake's code page and the ShortPaths table to platform::AnsiPathForm.
    return platform::AnsiPathForm(path, names, ansi);
}

Handle FakePlatform::FindFirstFileA(const char* path) {
    Log.push_back(std::string("FindFirstFileA ") + path);
    if (Fails("FindFirstFileA")) return platform::InvalidHandle;
    // Any file or directory name is found. The search handle is tracked, so FindClose must release
    // it.
    if (Files.count(path) == 0 && Directories.count(path) == 0) {
        LastError() = platform::ErrorFileNotFound;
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
    // Keeps what the list file held at the moment the program started, since later writes would
    // overwrite it.
    if (!ListFileName.empty()) ListedAtStart.push_back(Files[ListFileName]);
    started->Process = NewHandle();
    started->Thread = ThreadHandle;
    return true;
}

uint32_t FakePlatform::WaitForSingleObject(Handle processOrThread) {
    auto thread = threadHandles_.find(processOrThread);
    // A handle from CreateThread is waited for under the turn until EndThread marks that thread
    // ended; anything else counts as a process.
    if (thread != threadHandles_.end()) {
        std::unique_lock<std::mutex> held(turnLock_);
        Thread& waited = *threads_[thread->second];
        if (!waited.Ended) WaitFor(held, &waited);
        return 0;
    }
    const Handle process = processOrThread;
    // A process wait fails when forced, when WaitFails is set, or when its handle is not open.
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
    // Entry 0, the test's thread, is made on first use; each worker sets its own runningThread to
    // its id.
    if (threads_.empty()) threads_.push_back(std::make_unique<Thread>());
    return *threads_[runningThread];
}

uint32_t& FakePlatform::LastError() {
    // Each thread keeps its own last error, so one worker's failure cannot change another's.
    return Running().LastError;
}

// A generator of its own (splitmix64) rather than the standard library's
// distributions, whose results differ from one library to another.
uint64_t FakePlatform::Draw() {
    // Each call advances draws_, so the sequence depends only on the seed and on how many draws
    // came before.
    uint64_t z = ScheduleSeed + ++draws_ * 0x9e3779b97f4a7c15u;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// Seed 0 keeps to the lowest-numbered thread; any other draws one.
size_t FakePlatform::NextTurn(size_t passedOver) {
    size_t ready = 0;
    size_t first = threads_.size();
    for (size_t id = 0; id < threads_.size(); ++id) {
        if (threads_[id]->Ended || threads_[id]->WaitsFor != nullptr || id == passedOver) continue;
        if (ready++ == 0) first = id;
    }
    // At a switch point, the thread passing its turn keeps it when no other is ready.
    if (ready == 0 && passedOver != NoThread) return passedOver;
    if (ready == 0) {
        std::fprintf(stderr, "fake platform: schedule seed %llu\n",
                     static_cast<unsigned long long>(ScheduleSeed));
        // With no thread ready and none keeping the turn, no thread could ever go on. The seed is
        // printed first so the run can be replayed.
        Require(false,
                "every thread waits: a wake was lost, or a lock is held by a thread that "
                "waits");
    }
    if (ScheduleSeed == 0 || ready == 1) return first;
    // Walks from the first ready thread, skipping those not ready. With threads 0 to 3, 1 waiting
    // and 0 passed over, the ready ones are 2 and 3, and a pick of 1 gives 3.
    size_t pick = static_cast<size_t>(Draw() % ready);
    for (size_t id = first;; ++id) {
        if (threads_[id]->Ended || threads_[id]->WaitsFor != nullptr || id == passedOver) continue;
        if (pick-- == 0) return id;
    }
}

void FakePlatform::PassTurn(size_t to) {
    // Called with turnLock_ held; wakes only the thread whose turn it now is.
    turn_ = to;
    threads_[to]->Turn.notify_one();
}

void FakePlatform::AwaitTurn(std::unique_lock<std::mutex>& held) {
    const size_t id = runningThread;
    // Releases turnLock_ while blocked and holds it again once turn_ names this thread.
    threads_[id]->Turn.wait(held, [&] { return turn_ == id; });
}

void FakePlatform::WaitFor(std::unique_lock<std::mutex>& held, const void* what) {
    Thread& me = Running();
    me.WaitsFor = what;
    // The number orders the waiters, so WakeConditionVariable can wake the one that began waiting
    // first.
    me.WaitNumber = ++waits_;
    PassTurn(NextTurn(NoThread));
    // The turn returns only after an unlock, a wake or a thread's end has cleared WaitsFor.
    AwaitTurn(held);
}

// The seed also sets how often the turn passes at a switch point: one time
// in 2, 4, 8 or 16. Seldom switches let one thread take several steps while
// the others stand still, which many faults of order need; frequent ones
// find those of a single step.
void FakePlatform::SwitchPoint() {
    if (ScheduleSeed == 0 || threads_.size() < 2) return;
    std::unique_lock<std::mutex> held(turnLock_);
    // 2 << (seed % 4) gives the odds: seed 5 gives 2 << 1 = 4, so one switch point in four passes
    // the turn.
    if (Draw() % (uint64_t{2} << (ScheduleSeed % 4)) != 0) return;
    const size_t next = NextTurn(runningThread);
    if (next == runningThread) return;
    PassTurn(next);
    AwaitTurn(held);
}

void FakePlatform::EndThread(size_t id) {
    std::lock_guard<std::mutex> held(turnLock_);
    Thread& ended = *threads_[id];
    // Frees the threads waiting in WaitForSingleObject for this one. The ending thread passes its
    // turn and never awaits another; its worker simply returns.
    ended.Ended = true;
    for (auto& thread : threads_) {
        if (thread->WaitsFor == &ended) thread->WaitsFor = nullptr;
    }
    PassTurn(NextTurn(NoThread));
}

// The new thread can go on at once, but runs only when the turn passes to
// it.
Handle FakePlatform::CreateThread(platform::ThreadProcedure procedure, void* parameter, uint32_t) {
    // Checked before anything is made, so a failed start leaves no thread and no handle. The stack
    // size is not used.
    if (Fails("CreateThread")) return platform::InvalidHandle;
    std::lock_guard<std::mutex> held(turnLock_);
    Running();  // the test's own thread is number 0 from the first thread on
    const size_t id = threads_.size();
    threads_.push_back(std::make_unique<Thread>());
    Thread* self = threads_[id].get();
    self->Worker = std::thread([this, self, id, procedure, parameter] {
        runningThread = id;
        {
            std::unique_lock<std::mutex> waiting(turnLock_);
            // The worker waits for its turn before running the procedure, so the creating thread
            // keeps running until it passes the turn.
            self->Turn.wait(waiting, [&] { return turn_ == id; });
        }
        procedure(parameter);
        EndThread(id);
    });
    const Handle handle = NewHandle();
    // Maps the handle to the thread's number, which WaitForSingleObject looks up.
    threadHandles_[handle] = id;
    return handle;
}

void FakePlatform::InitializeSRWLock(platform::SrwLock* lock) {
    SetHolder(lock, 0);
}

// A lock found taken makes the thread wait until its holder gives it up.
void FakePlatform::AcquireSRWLockExclusive(platform::SrwLock* lock) {
    // The switch point comes first, so another thread may take the lock before this one.
    SwitchPoint();
    Require(Holder(lock) != runningThread + 1, "a lock is taken twice by its thread");
    if (Holder(lock) != 0) {
        std::unique_lock<std::mutex> held(turnLock_);
        while (Holder(lock) != 0) WaitFor(held, lock);
    }
    SetHolder(lock, runningThread + 1);
}

// Every thread that waits for the lock can go on, and tries it again in its
// turn.
void FakePlatform::Unlock(platform::SrwLock* lock) {
    Require(Holder(lock) == runningThread + 1, "a lock is given up that its thread does not hold");
    // Does not pass the turn. ReleaseSRWLockExclusive adds a switch point after it, and
    // SleepConditionVariableSRW goes straight into its wait.
    SetHolder(lock, 0);
    std::lock_guard<std::mutex> held(turnLock_);
    for (auto& thread : threads_) {
        if (thread->WaitsFor == lock) thread->WaitsFor = nullptr;
    }
}

void FakePlatform::ReleaseSRWLockExclusive(platform::SrwLock* lock) {
    Unlock(lock);
    SwitchPoint();
}

// Nothing to set up: waiters are found by the condition's address.
void FakePlatform::InitializeConditionVariable(platform::ConditionVariable*) {}

// Gives up the lock and begins to wait at once, as the system's does: no
// wake can come in between.
void FakePlatform::SleepConditionVariableSRW(platform::ConditionVariable* condition,
                                             platform::SrwLock* lock) {
    Unlock(lock);
    {
        std::unique_lock<std::mutex> held(turnLock_);
        // No turn passes between the unlock and this wait, so no other thread runs and no wake can
        // fall between them.
        WaitFor(held, condition);
    }
    AcquireSRWLockExclusive(lock);
}

void FakePlatform::WakeConditionVariable(platform::ConditionVariable* condition) {
    {
        std::lock_guard<std::mutex> held(turnLock_);
        Thread* first = nullptr;
        for (auto& thread : threads_) {
            if (thread->WaitsFor == condition &&
                (first == nullptr || thread->WaitNumber < first->WaitNumber))
                first = thread.get();
        }
        // With no waiter, the wake is lost, as with the system's.
        if (first != nullptr) first->WaitsFor = nullptr;
    }
    SwitchPoint();
}

void FakePlatform::WakeAllConditionVariable(platform::ConditionVariable* condition) {
    {
        std::lock_guard<std::mutex> held(turnLock_);
        for (auto& thread : threads_) {
            if (thread->WaitsFor == condition) thread->WaitsFor = nullptr;
        }
    }
    SwitchPoint();
}

void FakePlatform::Sleep(uint32_t) {
    // Any sleep on this platform is a misuse and aborts the test.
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
    // Only the standard error accepts console text, and only while its type is Char.
    if (console != StdError || StandardErrorType != platform::FileType::Char) {
        LastError() = platform::ErrorInvalidHandle;
        return false;
    }
    Console.append(text, text + length);
    return true;
}

platform::Subsystem FakePlatform::GetSubsystem() {
    return LinkedAs;
}

void FakePlatform::ReportEventA(const char* text) {
    // A failing report is dropped without a trace.
    if (Fails("ReportEventA")) return;
    Events.push_back(text);
}

void FakePlatform::SetFaultFilter(platform::FaultHandler handler) {
    FaultFilter = handler;
}

uint32_t FakePlatform::CodeAddress(const void* place) {
    // Keeps only the low 32 bits of the address.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place));
}

void FakePlatform::ExitProcess(uint32_t status) {
    // Ends a run inside a test with an exception instead of ending the process.
    throw FakeExit{status};
}

std::vector<uint64_t> ScheduleSeeds(uint64_t seeded) {
    std::vector<uint64_t> seeds;
    // Seeds 0 to `seeded`, so ScheduleSeeds(16) gives 17 seeds.
    for (uint64_t seed = 0; seed <= seeded; ++seed) seeds.push_back(seed);
    if (const char* named = std::getenv("FORMSPLIT_SCHEDULE_SEED")) {
        char* end = nullptr;
        const uint64_t seed = std::strtoull(named, &end, 10);
        Require(*named != '\0' && *end == '\0', "FORMSPLIT_SCHEDULE_SEED is no number");
        // A named seed is added only when it lies outside that range, so none runs twice. Set to
        // 40, it gives 18 seeds. An empty value or one with trailing characters aborts.
        if (seed > seeded) seeds.push_back(seed);
    }
    return seeds;
}
