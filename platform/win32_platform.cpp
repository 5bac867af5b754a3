// The Windows implementation of the platform layer: each method is the
// Win32 call of the same name, with the arguments formsplit always passes.
#include <windows.h>

#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "platform/ansi_path.h"
#include "platform/long_path.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The product is a 32-bit program and these records have their 32-bit
// sizes there. The same sources also build for 64-bit Windows (to test on
// hosts that run no 32-bit programs), where the records are wider.
constexpr bool Builds32Bit = sizeof(void*) == 4;
static_assert(!Builds32Bit || sizeof(STARTUPINFOA) == 68, "the startup record is the 32-bit one");
static_assert(!Builds32Bit || sizeof(SECURITY_ATTRIBUTES) == 12,
              "the security record is the 32-bit one");

HANDLE ToHandle(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

Handle FromHandle(HANDLE handle) {
    return reinterpret_cast<Handle>(handle);
}

HKEY ToKey(Handle key) {
    return reinterpret_cast<HKEY>(key);
}

// The executable's image where the loader put it (a symbol of the linker).
extern "C" IMAGE_DOS_HEADER __ImageBase;

const IMAGE_NT_HEADERS& ImageHeaders() {
    const uintptr_t loaded = reinterpret_cast<uintptr_t>(&__ImageBase);
    return *reinterpret_cast<const IMAGE_NT_HEADERS*>(loaded + __ImageBase.e_lfanew);
}

// A place in the executable as it lies in the image that the build linked,
// so that it is the same in every run wherever the image was loaded, and
// matches the executable's own addresses; a place elsewhere as it is.
uint32_t AddressOf(const void* place) {
    const uintptr_t loaded = reinterpret_cast<uintptr_t>(&__ImageBase);
    const uintptr_t offset = reinterpret_cast<uintptr_t>(place) - loaded;
    if (offset < ImageHeaders().OptionalHeader.SizeOfImage)
        return static_cast<uint32_t>(FORMSPLIT_IMAGE_BASE + offset);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place));
}

// Message box texts are Windows-1250 bytes; they are shown through the
// wide-character call so that the Hungarian letters come out right under any
// ANSI code page. The buffers are fixed because the error box also reports
// heap exhaustion. The longest text shown is the error box's 1024 bytes.
constexpr int CodePage1250 = 1250;
wchar_t boxText[1024 + 1];
wchar_t boxCaption[256];

// An event's text: a report (ASCII) and the batch's name (ANSI code page),
// turned with the ANSI code page as the file calls turn names. Fixed, as
// the box's buffers.
wchar_t eventText[LongestEventText + 1];

// Bytes of a code page as UTF-16. No code page gives more UTF-16 units than
// bytes (Windows-1250: one byte, one unit), so a text of up to the buffer's
// room in bytes fits; a longer text is cut.
template <size_t Capacity>
const wchar_t* Widen(UINT codePage, const char* bytes, wchar_t (&wide)[Capacity]) {
    const int room = static_cast<int>(Capacity - 1);
    const int length = static_cast<int>(strnlen(bytes, room));
    const int converted = MultiByteToWideChar(codePage, 0, bytes, length, wide, room);
    wide[converted] = L'\0';
    return wide;
}

// The program's entry in the Application log. The source is not
// registered: the program writes nothing to the registry. The event ID is
// the whole 32-bit message ID, severity and facility bits clear, so that
// the message table of driver/messages.mc holds it for an administrator
// who registers the source with the program as its message file.
constexpr wchar_t EventSource[] = L"formsplit";
constexpr DWORD ReportEventId = 217;

// The longest path the system takes, in UTF-16 units with the \\?\ prefix.
constexpr DWORD LongestPath = 32767;

// A long name on its way to the wide-character call: as given, then made
// absolute, then in its long form, the first buffer taking the last step.
// Fixed buffers, not the C++ library's wide strings, which would grow the
// executable for a name that is opened once a form at most; a call uses
// them up before it returns, on the one thread that opens files.
wchar_t nameBuffer[LongestPath + 1];
wchar_t fullPathBuffer[LongestPath + 1];

const wchar_t* TooLong() {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
}

// A wide name in its long form, in nameBuffer (which `name` may be): made
// absolute, since the prefix turns off the system's own completion of a
// path, and prefixed (platform/long_path.h). The prefix is needed although
// the manifest declares longPathAware: that takes effect only where the
// system's long-path policy is turned on, which it is not by default. Null,
// with the error set, when the name cannot be made one.
const wchar_t* LongForm(const wchar_t* name) {
    const DWORD length = GetFullPathNameW(name, LongestPath + 1, fullPathBuffer, nullptr);
    if (length == 0) return nullptr;
    if (length > LongestPath || !LongPathForm(fullPathBuffer, nameBuffer, LongestPath + 1))
        return TooLong();
    return nameBuffer;
}

// A name as the wide-character calls take it past MAX_PATH: its ANSI bytes
// turned with the ANSI code page, as the A calls turn them, in its long
// form.
const wchar_t* LongPath(const char* name) {
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, nameBuffer, LongestPath + 1) == 0)
        return TooLong();
    return LongForm(nameBuffer);
}

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units are wide characters");

const wchar_t* ToWide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

// The system's conversion to the ANSI code page and its short names, for
// AnsiPathForm.
class SystemAnsiNames final : public AnsiNameSource {
public:
    // With WC_NO_BEST_FIT_CHARS a character that the code page lacks becomes
    // the default character, never a look-alike (o for ő, " for a fullwidth
    // quotation mark), and the call says so. Where the ANSI code page is
    // UTF-8, the call takes neither: there only a lone surrogate has no form.
    bool ToAnsi(std::u16string_view text, std::string* bytes) override {
        bytes->clear();
        if (text.empty()) return true;
        const bool utf8 = GetACP() == CP_UTF8;
        const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
        BOOL usedDefault = FALSE;
        BOOL* reportsDefault = utf8 ? nullptr : &usedDefault;
        const wchar_t* units = ToWide(text.data());
        const int length = static_cast<int>(text.size());
        const int needed =
            WideCharToMultiByte(CP_ACP, flags, units, length, nullptr, 0, nullptr, reportsDefault);
        if (needed == 0) return false;
        bytes->resize(static_cast<size_t>(needed));
        const int written = WideCharToMultiByte(CP_ACP, flags, units, length, &(*bytes)[0], needed,
                                                nullptr, reportsDefault);
        return written == needed && !usedDefault;
    }

    // The first call gives the room the short path needs, with its zero; an
    // entry renamed in between may need more, which the next call gives.
    // Past MAX_PATH the call takes a path in its long form only, and gives
    // the short path in that form too.
    bool ShortPath(const std::u16string& path, std::u16string* shortPath,
                   uint32_t* error) override {
        const wchar_t* wide = ToWide(path.c_str());
        const wchar_t* longPath = path.size() < MAX_PATH ? wide : LongForm(wide);
        for (DWORD room = longPath != nullptr ? GetShortPathNameW(longPath, nullptr, 0) : 0;
             room != 0;) {
            shortPath->resize(room);
            auto* out = reinterpret_cast<wchar_t*>(&(*shortPath)[0]);
            const DWORD length = GetShortPathNameW(longPath, out, room);
            if (length == 0) break;
            if (length < room) {
                shortPath->resize(length);
                return true;
            }
            room = length;
        }
        *error = ::GetLastError();
        return false;
    }
};

PSRWLOCK ToLock(SrwLock* lock) {
    static_assert(sizeof(SRWLOCK) <= sizeof lock->Room, "an SRWLOCK fits its room");
    return reinterpret_cast<PSRWLOCK>(lock->Room);
}

PCONDITION_VARIABLE ToCondition(ConditionVariable* condition) {
    static_assert(sizeof(CONDITION_VARIABLE) <= sizeof condition->Room,
                  "a CONDITION_VARIABLE fits its room");
    return reinterpret_cast<PCONDITION_VARIABLE>(condition->Room);
}

FaultHandler faultHandler = nullptr;
DWORD mainThread = 0;  // the thread that set the filter

struct Fault {
    uint32_t Code;
    uint32_t Address;
    bool OnMainThread;
    bool Handled;
};

DWORD WINAPI HandleFault(void* parameter) {
    Fault& fault = *static_cast<Fault*>(parameter);
    fault.Handled = faultHandler(fault.Code, fault.Address, fault.OnMainThread);
    return 0;
}

// The handler runs on a thread of its own while the faulting thread waits:
// after a stack overflow the faulting thread has only the room that
// KeepRoomForStackOverflow keeps, enough to dispatch the fault and start a
// thread but too little for a message box. Should no thread start, it runs
// on the faulting one.
LONG WINAPI FaultFilter(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    Fault fault{record->ExceptionCode, AddressOf(record->ExceptionAddress),
                GetCurrentThreadId() == mainThread, false};
    const HANDLE handler = CreateThread(nullptr, 0, HandleFault, &fault, 0, nullptr);
    if (handler != nullptr) {
        ::WaitForSingleObject(handler, INFINITE);
        ::CloseHandle(handler);
    } else {
        HandleFault(&fault);
    }
    // A handler that takes the fault reports it and ends the process itself.
    return fault.Handled ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

// Stack that a stack overflow leaves for the dispatch of the fault, the
// filter and the start of the handler's thread; a page is 4 KiB on every
// processor the program builds for.
constexpr ULONG StackOverflowRoom = 64 * 1024;
constexpr SIZE_T PageSize = 4096;

// Makes a stack overflow of the calling thread leave StackOverflowRoom. The
// system keeps the guaranteed room when its guard page, moving down a page
// at a time as the stack grows, reaches it. Where the whole stack is
// committed up front with its one guard page at the bottom, as under Wine,
// that page comes too late: a guard page set above the room starts the
// moving. Where that page is not committed yet (Windows) the call fails,
// which is as well: there the system's own guard page moves.
void KeepRoomForStackOverflow() {
    ULONG room = StackOverflowRoom;
    SetThreadStackGuarantee(&room);
    MEMORY_BASIC_INFORMATION stack;
    if (VirtualQuery(&stack, &stack, sizeof stack) == 0) return;
    char* guard = static_cast<char*>(stack.AllocationBase) + 2 * StackOverflowRoom;
    if (guard + PageSize > reinterpret_cast<char*>(&stack)) return;  // a stack too small to matter
    DWORD previous;
    VirtualProtect(guard, PageSize, PAGE_READWRITE | PAGE_GUARD, &previous);
}

// What a new thread runs, handed to it on the heap: the system's thread
// procedure has a calling convention of its own on 32-bit Windows. A stack
// overflow on it is reported as one on the main thread is.
struct ThreadStart {
    ThreadProcedure Procedure;
    void* Parameter;
};

DWORD WINAPI RunThread(void* parameter) {
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    KeepRoomForStackOverflow();
    start.Procedure(start.Parameter);
    return 0;
}

class Win32Platform final : public Platform {
public:
    const char* GetCommandLineA() override { return ::GetCommandLineA(); }

    std::string GetModuleFileNameA() override {
        // The path may be longer than MAX_PATH: grow until it fits.
        std::string path(MAX_PATH, '\0');
        for (;;) {
            const DWORD length =
                ::GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
            if (length < path.size()) {
                path.resize(length);
                return path;
            }
            path.resize(path.size() * 2);
        }
    }

    // A name that fits in MAX_PATH goes to CreateFileA as it is; a longer
    // one, which the A call refuses, goes to CreateFileW as LongPath makes it.
    Handle CreateFileA(const char* name, OpenMode mode) override {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const bool reading = mode == OpenMode::Read;
        const DWORD access = reading ? GENERIC_READ : GENERIC_WRITE;
        const DWORD disposition = reading ? OPEN_EXISTING : CREATE_ALWAYS;
        HANDLE file = INVALID_HANDLE_VALUE;
        if (std::strlen(name) < MAX_PATH) {
            file = ::CreateFileA(name, access, 0, &inheritable, disposition, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        } else if (const wchar_t* path = LongPath(name)) {
            file = ::CreateFileW(path, access, 0, &inheritable, disposition, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        }
        return file == nullptr || file == INVALID_HANDLE_VALUE ? InvalidHandle : FromHandle(file);
    }

    bool ReadFile(Handle file, uint8_t* buffer, uint32_t size, uint32_t* read) override {
        DWORD count = 0;
        const bool done = ::ReadFile(ToHandle(file), buffer, size, &count, nullptr) != FALSE;
        *read = count;
        return done;
    }

    bool WriteFile(Handle file, const uint8_t* buffer, uint32_t size, uint32_t* written) override {
        DWORD count = 0;
        const bool done = ::WriteFile(ToHandle(file), buffer, size, &count, nullptr) != FALSE;
        *written = count;
        return done;
    }

    bool CloseHandle(Handle handle) override { return ::CloseHandle(ToHandle(handle)) != FALSE; }

    // The offset goes in two halves; INVALID_SET_FILE_POINTER is also the
    // low half of a valid pointer, so only the error tells a failure.
    bool SetFilePointer(Handle file, uint64_t offset) override {
        LONG high = static_cast<LONG>(offset >> 32);
        SetLastError(NO_ERROR);
        const DWORD low =
            ::SetFilePointer(ToHandle(file), static_cast<LONG>(offset), &high, FILE_BEGIN);
        return low != INVALID_SET_FILE_POINTER || ::GetLastError() == NO_ERROR;
    }

    bool SetEndOfFile(Handle file) override { return ::SetEndOfFile(ToHandle(file)) != FALSE; }

    // As CreateFileA: a name past MAX_PATH goes to the wide call, prefixed.
    bool DeleteFileA(const char* name) override {
        if (std::strlen(name) < MAX_PATH) return ::DeleteFileA(name) != FALSE;
        const wchar_t* path = LongPath(name);
        return path != nullptr && ::DeleteFileW(path) != FALSE;
    }

    FileType GetFileType(Handle file) override {
        switch (::GetFileType(ToHandle(file))) {
            case FILE_TYPE_DISK: return FileType::Disk;
            case FILE_TYPE_CHAR: return FileType::Char;
            case FILE_TYPE_PIPE: return FileType::Pipe;
            default: return FileType::Unknown;
        }
    }

    uint32_t GetLastError() override { return ::GetLastError(); }

    Handle GetStdHandle(StdStream stream) override {
        static constexpr DWORD Ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        return FromHandle(::GetStdHandle(Ids[static_cast<int>(stream)]));
    }

    bool UsesBackslashNames() override { return true; }

    int32_t RegOpenKeyExA(const char* subKey, Handle* key) override {
        HKEY opened = nullptr;
        const LONG result = ::RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &opened);
        *key = FromHandle(opened);
        return result;
    }

    int32_t RegQueryValueExA(Handle key, const char* name, uint32_t* type, uint8_t* data,
                             uint32_t* size) override {
        DWORD valueType = 0;
        DWORD valueSize = data != nullptr ? *size : 0;  // in: the buffer's size
        const LONG result =
            ::RegQueryValueExA(ToKey(key), name, nullptr, &valueType, data, &valueSize);
        *type = valueType;
        *size = valueSize;
        return result;
    }

    void RegCloseKey(Handle key) override { ::RegCloseKey(ToKey(key)); }

    bool GetCommandLineW(std::u16string* commandLine) override {
        *commandLine = reinterpret_cast<const char16_t*>(::GetCommandLineW());
        return true;
    }

    int32_t RegQueryValueExW(Handle key, const char* name, uint32_t* type, uint8_t* data,
                             uint32_t* size) override {
        wchar_t wideName[256];  // the value names the program reads are short and ASCII
        if (MultiByteToWideChar(CP_ACP, 0, name, -1, wideName,
                                static_cast<int>(std::size(wideName))) == 0)
            return ERROR_INVALID_PARAMETER;
        DWORD valueType = 0;
        DWORD valueSize = data != nullptr ? *size : 0;  // in: the buffer's size
        const LONG result =
            ::RegQueryValueExW(ToKey(key), wideName, nullptr, &valueType, data, &valueSize);
        *type = valueType;
        *size = valueSize;
        return result;
    }

    uint32_t AnsiPath(std::u16string_view path, std::string* ansi) override {
        SystemAnsiNames system;
        return AnsiPathForm(path, system, ansi);
    }

    Handle FindFirstFileA(const char* path) override {
        WIN32_FIND_DATAA found;
        return FromHandle(::FindFirstFileA(path, &found));
    }

    void FindClose(Handle search) override { ::FindClose(ToHandle(search)); }

    bool CreateProcessA(const char* commandLine, ProcessInfo* started) override {
        std::string writable(commandLine);  // CreateProcessA may write into it
        STARTUPINFOA startup;
        std::memset(&startup, 0, sizeof startup);
        startup.cb = sizeof startup;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process;
        if (!::CreateProcessA(nullptr, &writable[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                              nullptr, nullptr, &startup, &process)) {
            return false;
        }
        started->Process = FromHandle(process.hProcess);
        started->Thread = FromHandle(process.hThread);
        return true;
    }

    // A Windows file name holds no double quote, and the list file's name
    // ends in ".Txt", never in a backslash: plain quotes give it back whole.
    std::string QuotedArgument(std::string_view argument) override {
        return "\"" + std::string(argument) + "\"";
    }

    uint32_t WaitForSingleObject(Handle processOrThread) override {
        return ::WaitForSingleObject(ToHandle(processOrThread), INFINITE);
    }

    bool GetExitCodeProcess(Handle process, uint32_t* code) override {
        DWORD exitCode = 0;
        const bool done = ::GetExitCodeProcess(ToHandle(process), &exitCode) != FALSE;
        *code = exitCode;
        return done;
    }

    // The stack's size is a reservation of address space: the system
    // commits its pages only as the thread uses them.
    Handle CreateThread(ThreadProcedure procedure, void* parameter,
                        uint32_t stackReservation) override {
        ThreadStart* start = new (std::nothrow) ThreadStart{procedure, parameter};
        if (start == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return InvalidHandle;
        }
        const HANDLE thread = ::CreateThread(nullptr, stackReservation, RunThread, start,
                                             STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (thread == nullptr) {
            delete start;
            return InvalidHandle;
        }
        return FromHandle(thread);
    }

    void InitializeSRWLock(SrwLock* lock) override { ::InitializeSRWLock(ToLock(lock)); }
    void AcquireSRWLockExclusive(SrwLock* lock) override {
        ::AcquireSRWLockExclusive(ToLock(lock));
    }
    void ReleaseSRWLockExclusive(SrwLock* lock) override {
        ::ReleaseSRWLockExclusive(ToLock(lock));
    }
    void InitializeConditionVariable(ConditionVariable* condition) override {
        ::InitializeConditionVariable(ToCondition(condition));
    }
    void SleepConditionVariableSRW(ConditionVariable* condition, SrwLock* lock) override {
        ::SleepConditionVariableSRW(ToCondition(condition), ToLock(lock), INFINITE, 0);
    }
    void WakeConditionVariable(ConditionVariable* condition) override {
        ::WakeConditionVariable(ToCondition(condition));
    }
    void WakeAllConditionVariable(ConditionVariable* condition) override {
        ::WakeAllConditionVariable(ToCondition(condition));
    }
    void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

    void ShowMessageBox(const char* text, const char* caption) override {
        MessageBoxW(nullptr, Widen(CodePage1250, text, boxText),
                    Widen(CodePage1250, caption, boxCaption), MB_OK);
    }

    bool GetWindowStationFlags(uint32_t* flags) override {
        const HWINSTA station = GetProcessWindowStation();
        USEROBJECTFLAGS info;
        DWORD needed = 0;
        if (station == nullptr ||
            !GetUserObjectInformationA(station, UOI_FLAGS, &info, sizeof info, &needed)) {
            return false;
        }
        *flags = info.dwFlags;
        return true;
    }

    bool WriteConsoleW(Handle console, const uint16_t* text, uint32_t length) override {
        static_assert(sizeof(wchar_t) == sizeof(uint16_t), "UTF-16 units are wide characters");
        const auto* units = reinterpret_cast<const wchar_t*>(text);
        // Only the first call tells whether the handle is a console at all.
        bool isConsole = false;
        while (length > 0) {
            DWORD written = 0;
            if (!::WriteConsoleW(ToHandle(console), units, length, &written, nullptr) ||
                written == 0) {
                return isConsole;
            }
            isConsole = true;
            units += written;
            length -= written;
        }
        return true;
    }

    Subsystem GetSubsystem() override {
        return ImageHeaders().OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI
                   ? Subsystem::Console
                   : Subsystem::Gui;
    }

    // A source that cannot be opened, or an event the log refuses, leaves
    // nothing to do.
    void ReportEventA(const char* text) override {
        const HANDLE source = RegisterEventSourceW(nullptr, EventSource);
        if (source == nullptr) return;
        const wchar_t* strings[] = {Widen(CP_ACP, text, eventText)};
        ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, ReportEventId, nullptr, 1, 0, strings,
                     nullptr);
        DeregisterEventSource(source);
    }

    void SetFaultFilter(FaultHandler handler) override {
        faultHandler = handler;
        mainThread = GetCurrentThreadId();
        if (handler != nullptr) KeepRoomForStackOverflow();
        SetUnhandledExceptionFilter(handler != nullptr ? FaultFilter : nullptr);
    }

    uint32_t CodeAddress(const void* place) override { return AddressOf(place); }

    [[noreturn]] void ExitProcess(uint32_t status) override { ::ExitProcess(status); }
};

}  // namespace

Platform& SystemPlatform() {
    static Win32Platform system;
    return system;
}

}  // namespace platform
