// The operating-system services formsplit uses, in Win32 terms.
//
// Everything above this layer (driver, splitter, launcher, runtime) reaches
// the system only through `platform::Current()`. The build links exactly one
// implementation (posix_*.cpp or win32_*.cpp) that provides SystemPlatform();
// tests put a fake in its place for a scope with platform::ScopedPlatform.
//
// Handles and error numbers are Win32's; names that windows.h would turn
// into macros carry their A suffix. Failing calls return their failure
// value and leave a Win32 error number for GetLastError().
//
// REQUIRES: a platform put in force by ScopedPlatform outlives its scope;
// Current() is read, never changed, while threads of the close pool run.
// Thread-safety: the main thread makes every call but these: the close
// pool's threads call CloseHandle and the lock, condition and Sleep calls;
// a fault handler may run on any thread. GetLastError is per thread. The
// SRW lock, the conditions and CloseHandle of different handles are safe
// from any thread; everything else is made by one thread at a time.
// Fatal end: may call WriteFile, SetFilePointer, SetEndOfFile, CloseHandle,
// GetLastError, Sleep, ShowMessageBox, WriteConsoleW, ReportEventA and
// ExitProcess, which take no lock of the program's and allocate nothing of
// its heap. It takes the close pool's SRW lock only where no faulting
// thread can hold it (runtime/close_pool.h), and starts no program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using Handle = std::intptr_t;
constexpr Handle InvalidHandle = -1;

// Win32 error numbers the system meets by name.
constexpr uint32_t ErrorFileNotFound = 2;
constexpr uint32_t ErrorPathNotFound = 3;
constexpr uint32_t ErrorTooManyOpenFiles = 4;
constexpr uint32_t ErrorAccessDenied = 5;
constexpr uint32_t ErrorInvalidHandle = 6;
constexpr uint32_t ErrorNotEnoughMemory = 8;
constexpr uint32_t ErrorWriteProtect = 19;
constexpr uint32_t ErrorSharingViolation = 32;
constexpr uint32_t ErrorBrokenPipe = 109;
constexpr uint32_t ErrorDiskFull = 112;
constexpr uint32_t ErrorInvalidName = 123;
constexpr uint32_t ErrorFilenameTooLong = 206;
// A name that the ANSI code page cannot write (ERROR_NO_UNICODE_TRANSLATION).
constexpr uint32_t ErrorNoUnicodeTranslation = 1113;

// Registry results and value types.
constexpr int32_t ErrorSuccess = 0;
constexpr uint32_t RegNone = 0;
constexpr uint32_t RegSz = 1;
constexpr uint32_t RegExpandSz = 2;
constexpr uint32_t RegBinary = 3;
constexpr uint32_t RegDword = 4;

constexpr uint32_t WaitObject0 = 0;            // the object waited for is signalled
constexpr uint32_t SleepForever = 0xFFFFFFFF;  // INFINITE
constexpr uint32_t WaitFailed = 0xFFFFFFFF;

// The window-station flag that says a person can see the station's desktop
// and so answer a box shown there (WSF_VISIBLE).
constexpr uint32_t WindowStationVisible = 1;

// The longest text that one event of the event log holds, in characters
// (ReportEventW's limit for one string); ReportEventA cuts a longer one.
constexpr uint32_t LongestEventText = 31839;

enum class FileType : uint32_t { Unknown = 0, Disk = 1, Char = 2, Pipe = 3 };
// What the running program was linked as: a windowed program, which a
// console does not wait for, or a console program.
enum class Subsystem { Gui, Console };
enum class StdStream { Input, Output, Error };
enum class OpenMode { Read, Write };

// Room for a lock or a condition variable that the platform lays out in it
// (Windows: an SRWLOCK or a CONDITION_VARIABLE, a pointer each; Linux: a
// POSIX mutex or condition). It lives where its user puts it and holds
// nothing of the system's: it needs no release.
struct SrwLock {
    void* Room[8];
};
struct ConditionVariable {
    void* Room[8];
};

// What a thread runs; the thread ends when it returns.
using ThreadProcedure = void (*)(void* parameter);

struct ProcessInfo {
    Handle Process = InvalidHandle;
    Handle Thread = InvalidHandle;
};

// Called by the platform when the processor faults, on any thread, with the
// Win32 exception code of the fault (signals are given the code of the
// matching exception), the faulting place as CodeAddress gives it, and
// whether the thread that faulted is the main thread (the one that set the
// filter). It returns false for a code it does not handle, which the
// platform then passes on to the system; otherwise it reports and ends the
// process. It may be entered again, on the same thread (a fault inside it)
// or on another, before the process has ended.
// THREAD: runs on the faulting thread, or on a thread of its own that the
// faulting one waits for (Windows), with room for a report even after a
// stack overflow, on every thread of the process.
using FaultHandler = bool (*)(uint32_t faultCode, uint32_t address, bool onMainThread);

// A text the platform has for the user beyond what a call returns (the Linux
// registry file that cannot be used, and why), in the system's own
// encoding. The run-time sets where it goes; until then it is dropped.
using NoticeHandler = void (*)(const char* text);
void SetNoticeHandler(NoticeHandler handler);  // nullptr drops notices again
// For the implementations.
void Notice(const char* text);

class Platform {
public:
    virtual ~Platform() = default;

    // Start-up (kernel32). GetCommandLineA returns nullptr where the system
    // hands the program an argument vector instead of a command line. The
    // program reads the command line through GetCommandLineW below.
    virtual const char* GetCommandLineA() = 0;
    virtual std::string GetModuleFileNameA() = 0;

    // Files (kernel32). CreateFileA opens with share mode 0 and an inheritable
    // handle: Read is GENERIC_READ + OPEN_EXISTING, Write is GENERIC_WRITE +
    // CREATE_ALWAYS. It returns InvalidHandle on failure.
    virtual Handle CreateFileA(const char* name, OpenMode mode) = 0;
    virtual bool ReadFile(Handle file, uint8_t* buffer, uint32_t size, uint32_t* read) = 0;
    virtual bool WriteFile(Handle file, const uint8_t* buffer, uint32_t size,
                           uint32_t* written) = 0;
    virtual bool CloseHandle(Handle handle) = 0;
    // Moves the file pointer of a file open for writing to `offset` bytes
    // from the start (FILE_BEGIN); the next write goes there.
    virtual bool SetFilePointer(Handle file, uint64_t offset) = 0;
    // Makes the file end at its file pointer: the bytes after it are gone.
    virtual bool SetEndOfFile(Handle file) = 0;
    // Removes a file that no handle holds open.
    virtual bool DeleteFileA(const char* name) = 0;
    virtual FileType GetFileType(Handle file) = 0;
    virtual uint32_t GetLastError() = 0;
    virtual Handle GetStdHandle(StdStream stream) = 0;
    // Whether file names go to CreateFileA with '/' turned into '\'.
    virtual bool UsesBackslashNames() = 0;

    // Registry (advapi32), below HKEY_CURRENT_USER, opened for reading.
    virtual int32_t RegOpenKeyExA(const char* subKey, Handle* key) = 0;
    // data == nullptr asks for type and size only.
    virtual int32_t RegQueryValueExA(Handle key, const char* name, uint32_t* type, uint8_t* data,
                                     uint32_t* size) = 0;
    virtual void RegCloseKey(Handle key) = 0;

    // Names as the system holds them, in UTF-16, and their ANSI form. The
    // versions of this class serve a system that holds names as bytes: they
    // carry one byte in each UTF-16 unit and back, so that every name comes
    // through unchanged, and they come down to the byte calls above, where a
    // wrapper or a fake sees them. Windows gives the system's own.
    //
    // The command line (GetCommandLineW); false where the system hands the
    // program an argument vector instead.
    virtual bool GetCommandLineW(std::u16string* commandLine);
    // RegQueryValueExW, for a value whose name is ASCII: as RegQueryValueExA,
    // but a string's data is UTF-16 and its size counts bytes of that.
    virtual int32_t RegQueryValueExW(Handle key, const char* name, uint32_t* type, uint8_t* data,
                                     uint32_t* size);
    // The ANSI code page's bytes for a path, exact or with the short names
    // of the folders the code page cannot write (platform/ansi_path.h): 0,
    // or the Win32 error that keeps the path from an ANSI form, `ansi` then
    // naming no file.
    virtual uint32_t AnsiPath(std::u16string_view path, std::string* ansi);

    // Locating and running a program (kernel32).
    virtual Handle FindFirstFileA(const char* path) = 0;
    virtual void FindClose(Handle search) = 0;
    virtual bool CreateProcessA(const char* commandLine, ProcessInfo* started) = 0;
    // One argument as a command line holds it, in double quotes, so that
    // the started program's start-up code gives back exactly `argument`.
    virtual std::string QuotedArgument(std::string_view argument) = 0;
    // Waits until a started program or a thread of CreateThread has ended.
    virtual uint32_t WaitForSingleObject(Handle processOrThread) = 0;
    virtual bool GetExitCodeProcess(Handle process, uint32_t* code) = 0;

    // Threads (kernel32). CreateThread starts procedure(parameter) on a
    // thread whose stack has `stackReservation` bytes of address space,
    // committed only as it grows; InvalidHandle when none can be started.
    // A processor fault on it reaches the fault filter as one on the main
    // thread does, a stack overflow included (the platform keeps room for
    // it on every thread it starts). The handle of a thread that has ended
    // is released with CloseHandle. Threads are started, waited for and
    // closed by one thread.
    virtual Handle CreateThread(ThreadProcedure procedure, void* parameter,
                                uint32_t stackReservation) = 0;
    // A lock taken exclusively, and condition variables that give it up
    // while they sleep: each is initialised once before any other use. A
    // sleeper may wake without a wake call; it tests its condition again.
    virtual void InitializeSRWLock(SrwLock* lock) = 0;
    virtual void AcquireSRWLockExclusive(SrwLock* lock) = 0;
    virtual void ReleaseSRWLockExclusive(SrwLock* lock) = 0;
    virtual void InitializeConditionVariable(ConditionVariable* condition) = 0;
    virtual void SleepConditionVariableSRW(ConditionVariable* condition, SrwLock* lock) = 0;
    virtual void WakeConditionVariable(ConditionVariable* condition) = 0;
    virtual void WakeAllConditionVariable(ConditionVariable* condition) = 0;
    // Suspends the calling thread for `milliseconds`, or for good with
    // SleepForever. Safe in the fault handler: it takes no lock.
    virtual void Sleep(uint32_t milliseconds) = 0;

    // User interface (user32): a modal OK box. Text and caption are
    // Windows-1250 bytes, NUL-terminated.
    virtual void ShowMessageBox(const char* text, const char* caption) = 0;
    // The flags of the process's window station (GetProcessWindowStation,
    // then GetUserObjectInformation with UOI_FLAGS); false when they cannot
    // be had.
    virtual bool GetWindowStationFlags(uint32_t* flags) = 0;
    // UTF-16 text to a console as its characters (kernel32); false, with
    // nothing written, where the handle is no console.
    virtual bool WriteConsoleW(Handle console, const uint16_t* text, uint32_t length) = 0;
    // The subsystem the running program's image was linked for.
    virtual Subsystem GetSubsystem() = 0;

    // Event log (advapi32): `text` as an error event of the source
    // "formsplit", event ID 217, in the Application log
    // (RegisterEventSourceW, ReportEventW, DeregisterEventSource). The text
    // is NUL-terminated bytes in the ANSI code page, as file names are, cut
    // at LongestEventText. Whether the log took it is not told: the run
    // ends the same either way. Uses no heap of the program's own.
    virtual void ReportEventA(const char* text) = 0;

    // Process. The fault filter is process-wide; it is set and removed by
    // the main thread, which it then takes for the one `onMainThread` names.
    virtual void SetFaultFilter(FaultHandler handler) = 0;  // nullptr removes it
    // A code address as the report prints it: 32 bits that identify the
    // place and stay the same from run to run.
    virtual uint32_t CodeAddress(const void* place) = 0;
    [[noreturn]] virtual void ExitProcess(uint32_t status) = 0;
};

// The platform in force; SystemPlatform() unless a ScopedPlatform put
// another in force.
Platform& Current();

// Puts `replacement` in force for its own lifetime, and the platform that
// was in force before back when it ends, so that nothing points at a
// replacement after it is gone. Guards nest; the inner one must end first.
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform& replacement);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform* previous_;
};

// Provided by the one OS implementation the build links.
Platform& SystemPlatform();

}  // namespace platform
