// Linux: files, start-up, the console, processor faults and the end of
// the process.
#include "platform/posix_platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix_errors.h"

namespace platform {

namespace {

FaultHandler faultHandler = nullptr;

void Fail(int error) {
    SetLastError(Win32ErrorFromErrno(error));
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Appends one character as UTF-8.
size_t PutUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// The character that starts at text[*at], a surrogate pair taken whole; a
// surrogate without its pair is U+FFFD.
uint32_t NextCharacter(const uint16_t* text, uint32_t length, uint32_t* at) {
    const uint32_t unit = text[(*at)++];
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit <= 0xDBFF && *at < length && text[*at] >= 0xDC00 && text[*at] <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[(*at)++] - 0xDC00);
    return 0xFFFD;
}

uint32_t FaultCode(int signal, int code) {
    switch (signal) {
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV: return 0xC0000094;
                case FPE_INTOVF: return 0xC0000095;
                case FPE_FLTDIV: return 0xC000008E;
                case FPE_FLTOVF: return 0xC0000091;
                case FPE_FLTUND: return 0xC0000093;
                default: return 0xC0000090;
            }
        case SIGILL: return code == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
        case SIGBUS: return 0xC0000006;
        default: return 0xC0000005;
    }
}

const void* FaultingInstruction(void* context) {
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(
        static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<const void*>(
        static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EIP]);
#else
    (void)context;
    return nullptr;
#endif
}

constexpr int FaultSignals[] = {SIGSEGV, SIGFPE, SIGILL, SIGBUS};

// The thread that set the filter, by its system-wide id: gettid() is safe
// in a signal handler.
std::atomic<pid_t> mainThread{0};

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
    FaultHandler handler = faultHandler;
    if (handler != nullptr) {
        handler(FaultCode(signal, info->si_code),
                SystemPlatform().CodeAddress(FaultingInstruction(context)),
                gettid() == mainThread.load(std::memory_order_relaxed));
    }
    // Not one the program reports: let the system deal with it.
    ::signal(signal, SIG_DFL);
}

// The main thread's stack for the fault handler; every thread of
// CreateThread has one of its own (posix_threads.cpp).
alignas(16) char mainFaultStack[FaultStackSize];

// A fault inside the handler (inside the report) enters it again, further
// down the same stack (SA_NODEFER): a fault signal that arrives while it is
// blocked would end the process with no report at all. The handler ends the
// process on such an entry at once.
void InstallSignalHandlers() {
    mainThread.store(gettid(), std::memory_order_relaxed);
    UseFaultStack(mainFaultStack, sizeof mainFaultStack);
    struct sigaction action {};
    action.sa_sigaction = OnFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : FaultSignals) sigaction(signal, &action, nullptr);
}

void RemoveSignalHandlers() {
    for (int signal : FaultSignals) ::signal(signal, SIG_DFL);
}

// A write to a pipe without a reader and a write past the file-size limit
// fail with an error, as a write does on Windows, instead of ending the
// process; the error is then reported like a full disk. A caller may have
// handed on SIGCHLD ignored, under which the system reaps the form program
// and its exit code is lost: it is set back to its default.
void SetStartupDispositions() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGCHLD, SIG_DFL);
}

// A descriptor that is open at start-up, or InvalidHandle, as GetStdHandle
// gives no handle for a stream a program was started without.
Handle StartupDescriptor(int fd) {
    return fcntl(fd, F_GETFD) == -1 ? InvalidHandle : fd;
}

struct StdHandles {
    Handle In = StartupDescriptor(STDIN_FILENO);
    Handle Out = StartupDescriptor(STDOUT_FILENO);
    Handle Err = StartupDescriptor(STDERR_FILENO);
};

const StdHandles& Standard() {
    static const StdHandles handles;
    return handles;
}

// The type of every descriptor this platform opened, so that asking for it
// again costs no system call. FileType::Unknown marks a descriptor not known.
// A descriptor may be closed on another thread: each entry is atomic, and
// is cleared before the descriptor is closed, so before its number can be
// given out again.
constexpr int KnownDescriptorCount = 4096;
std::atomic<FileType> knownTypes[KnownDescriptorCount];

bool IsKnownSlot(Handle file) {
    return file >= 0 && file < KnownDescriptorCount;
}

void SetKnownType(Handle file, FileType type) {
    if (IsKnownSlot(file)) knownTypes[file].store(type, std::memory_order_relaxed);
}

FileType TypeOfMode(mode_t mode) {
    if (S_ISCHR(mode)) return FileType::Char;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FileType::Pipe;
    return FileType::Disk;
}

// Opens without blocking: a named pipe without its other end must not hang
// the run.
int OpenDescriptor(const char* name, OpenMode mode) {
    int flags = (mode == OpenMode::Read ? O_RDONLY : O_WRONLY | O_CREAT) | O_NONBLOCK | O_CLOEXEC;
    int fd;
    do {
        fd = open(name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A file for writing that the open itself creates is known to be a regular,
// empty file: it needs only the lock, not the questions of Prepare. Gives
// the descriptor, or -1 when the name exists or the open fails otherwise
// (the ordinary path then gives the answer).
int CreateNewFile(const char* name) {
    int fd;
    do {
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    SetKnownType(fd, FileType::Disk);
    return fd;
}

// What Windows refuses that Linux allows: reading a directory as a file,
// opening a file that is open elsewhere (share mode 0, stood in for by an
// exclusive lock on regular files), and writing over an existing file
// without any write permission bit, which Windows marks read-only and root
// could otherwise overwrite. A regular file opened for writing is
// emptied only once the lock is held; anything else is made blocking again
// for its reads and writes (a regular file never blocks). Gives the errno
// of a refusal, or 0.
int Prepare(int fd, OpenMode mode) {
    struct stat info;
    if (fstat(fd, &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (S_ISREG(info.st_mode)) {
        const bool readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        if (mode == OpenMode::Write && readOnly) return EACCES;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno;
        if (mode == OpenMode::Write && info.st_size != 0 && ftruncate(fd, 0) != 0) return errno;
    } else {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    SetKnownType(fd, TypeOfMode(info.st_mode));
    return 0;
}

// Whether the folder part of a path names a folder: Windows tells a missing
// file (not found) from a missing folder (path not found); Linux does not.
bool FolderExists(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return true;
    std::string folder(path, static_cast<size_t>(slash - path));
    struct stat info;
    return stat(folder.empty() ? "/" : folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One read or write, made again when a signal interrupts it; `done` gets
// the number of bytes moved.
template <typename Call>
bool Transfer(Call call, uint32_t* done) {
    ssize_t n;
    do {
        n = call();
    } while (n < 0 && errno == EINTR);
    *done = n > 0 ? static_cast<uint32_t>(n) : 0;
    if (n < 0) Fail(errno);
    return n >= 0;
}

}  // namespace

PosixPlatform::PosixPlatform() {
    SetStartupDispositions();
}

const char* PosixPlatform::GetCommandLineA() {
    return nullptr;
}

std::string PosixPlatform::GetModuleFileNameA() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

Handle PosixPlatform::CreateFileA(const char* name, OpenMode mode) {
    if (HoldsControlCharacter(name)) {
        SetLastError(ErrorInvalidName);
        return InvalidHandle;
    }
    if (mode == OpenMode::Write) {
        int created = CreateNewFile(name);
        if (created >= 0) return created;
    }
    int fd = OpenDescriptor(name, mode);
    if (fd < 0) {
        Fail(errno);
        if (errno == ENOENT && !FolderExists(name)) SetLastError(ErrorPathNotFound);
        return InvalidHandle;
    }
    int refusal = Prepare(fd, mode);
    if (refusal != 0) {
        close(fd);
        Fail(refusal);
        return InvalidHandle;
    }
    return fd;
}

bool PosixPlatform::ReadFile(Handle file, uint8_t* buffer, uint32_t size, uint32_t* read) {
    return Transfer([&] { return ::read(static_cast<int>(file), buffer, size); }, read);
}

bool PosixPlatform::WriteFile(Handle file, const uint8_t* buffer, uint32_t size,
                              uint32_t* written) {
    return Transfer([&] { return ::write(static_cast<int>(file), buffer, size); }, written);
}

bool PosixPlatform::CloseHandle(Handle handle) {
    if (handle >= OwnThreadHandleBase) return CloseOwnThread(handle);
    if (handle >= ProcessHandleBase) return CloseProcessObject(handle);
    SetKnownType(handle, FileType::Unknown);
    if (handle < 0 || ::close(static_cast<int>(handle)) != 0) {
        Fail(handle < 0 ? EBADF : errno);
        return false;
    }
    return true;
}

bool PosixPlatform::SetFilePointer(Handle file, uint64_t offset) {
    if (lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) < 0) {
        Fail(errno);
        return false;
    }
    return true;
}

bool PosixPlatform::SetEndOfFile(Handle file) {
    const int fd = static_cast<int>(file);
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < 0 || ftruncate(fd, end) != 0) {
        Fail(errno);
        return false;
    }
    return true;
}

// Linux removes a file that is still open as well; the program removes
// only files it has closed, as Windows requires.
bool PosixPlatform::DeleteFileA(const char* name) {
    if (unlink(name) != 0) {
        Fail(errno);
        return false;
    }
    return true;
}

FileType PosixPlatform::GetFileType(Handle file) {
    const FileType known =
        IsKnownSlot(file) ? knownTypes[file].load(std::memory_order_relaxed) : FileType::Unknown;
    if (known != FileType::Unknown) return known;
    struct stat info;
    if (file < 0 || file > INT_MAX || fstat(static_cast<int>(file), &info) != 0)
        return FileType::Unknown;
    return TypeOfMode(info.st_mode);
}

uint32_t PosixPlatform::GetLastError() {
    return LastError();
}

Handle PosixPlatform::GetStdHandle(StdStream stream) {
    switch (stream) {
        case StdStream::Input: return Standard().In;
        case StdStream::Output: return Standard().Out;
        case StdStream::Error: break;
    }
    return Standard().Err;
}

bool PosixPlatform::UsesBackslashNames() {
    return false;
}

// Linux has no message box; its station is never visible (below), so none
// is asked for.
void PosixPlatform::ShowMessageBox(const char*, const char*) {}

// Linux has no window station where a box could be seen.
bool PosixPlatform::GetWindowStationFlags(uint32_t* flags) {
    *flags = 0;
    return true;
}

// A terminal is Linux's console; it takes UTF-8. Written through a fixed
// buffer: a report may tell that the heap is exhausted.
bool PosixPlatform::WriteConsoleW(Handle console, const uint16_t* text, uint32_t length) {
    if (console < 0 || console > INT_MAX || !isatty(static_cast<int>(console))) {
        Fail(EBADF);
        return false;
    }
    char out[512];
    size_t used = 0;
    for (uint32_t at = 0; at < length;) {
        used += PutUtf8(NextCharacter(text, length, &at), out + used);
        if (used > sizeof out - 4 || at == length) {
            WriteAll(static_cast<int>(console), out, used);
            used = 0;
        }
    }
    return true;
}

// Linux programs are console programs: they run where they were started.
Subsystem PosixPlatform::GetSubsystem() {
    return Subsystem::Console;
}

// No log: as Linux has no station a person sees, every report would be
// logged, an interactive run's at a terminal too, where standard error
// already holds it. The Linux build keeps its reports there alone.
void PosixPlatform::ReportEventA(const char*) {}

void PosixPlatform::SetFaultFilter(FaultHandler handler) {
    faultHandler = handler;
    if (handler != nullptr) {
        InstallSignalHandlers();
    } else {
        RemoveSignalHandlers();
    }
}

// The place's offset in its executable image: it fits the report's eight
// digits and stays the same from run to run despite address randomisation.
uint32_t PosixPlatform::CodeAddress(const void* place) {
    Dl_info info;
    uintptr_t address = reinterpret_cast<uintptr_t>(place);
    if (place != nullptr && dladdr(place, &info) != 0 && info.dli_fbase != nullptr) {
        address -= reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
    return static_cast<uint32_t>(address);
}

void PosixPlatform::ExitProcess(uint32_t status) {
    _exit(static_cast<int>(status));
}

Platform& SystemPlatform() {
    static PosixPlatform platform;
    return platform;
}

}  // namespace platform
