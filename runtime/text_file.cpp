#include "runtime/text_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "runtime/close_pool.h"
#include "runtime/errors.h"
#include "runtime/file_owner.h"
#include "runtime/standard_handles.h"

using platform::Current;
using platform::FileType;
using platform::Handle;

uint16_t PendingIoError = 0;

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t LineEnd[2] = {CR, LF};

// Error numbers of the text-file operations themselves.
constexpr uint16_t ErrorDiskWrite = 101;
constexpr uint16_t ErrorNotAssigned = 102;
constexpr uint16_t ErrorNotOpen = 103;
constexpr uint16_t ErrorNotOpenForInput = 104;
constexpr uint16_t ErrorNotOpenForOutput = 105;

TextFile* openFiles = nullptr;

void Fail(uint32_t win32Code) {
    PendingIoError = MapWin32Error(win32Code);
}

// The chain keeps the order of opening, so that a fatal end writes out the
// files opened first (a file that names others, before them) first. It holds
// at most a few files.
void LinkOpen(TextFile& file) {
    TextFile** link = &openFiles;
    while (*link != nullptr) link = &(*link)->NextOpen;
    file.NextOpen = nullptr;
    *link = &file;
}

void UnlinkOpen(TextFile& file) {
    for (TextFile** link = &openFiles; *link != nullptr; link = &(*link)->NextOpen) {
        if (*link == &file) {
            *link = file.NextOpen;
            break;
        }
    }
    file.NextOpen = nullptr;
}

bool IsStdHandle(Handle handle) {
    const StandardHandles& standard = Standard();
    return handle == standard.Input || handle == standard.Output || handle == standard.Error;
}

// The error that an operation meets in a mode it cannot serve, or 0 when
// the mode is the one it needs. Reading and writing operations share it.
uint16_t WrongModeError(const TextFile& file, TextFileMode needed) {
    if (file.Mode == needed) return 0;
    switch (file.Mode) {
        case TextFileMode::Reading: return ErrorNotOpenForOutput;
        case TextFileMode::Writing: return ErrorNotOpenForInput;
        default: return ErrorNotOpen;
    }
}

// True when the operation may go on: nothing pending and the right mode.
bool Ready(const TextFile& file, TextFileMode needed) {
    if (PendingIoError != 0) return false;
    PendingIoError = WrongModeError(file, needed);
    return PendingIoError == 0;
}

// Reads up to InputLoadSize bytes to `into`; a character device gets one
// read, anything else is read until the load is full or the data ends.
// ERROR_BROKEN_PIPE is the end of the data.
uint32_t ReadLoad(TextFile& file, char* into) {
    platform::Platform& p = Current();
    uint8_t* bytes = reinterpret_cast<uint8_t*>(into);
    uint32_t gathered = 0;
    if (file.Type == FileType::Char) {
        if (!p.ReadFile(file.Handle, bytes, InputLoadSize, &gathered)) Fail(p.GetLastError());
        return gathered;
    }
    while (gathered < static_cast<uint32_t>(InputLoadSize)) {
        uint32_t got = 0;
        if (!p.ReadFile(file.Handle, bytes + gathered, InputLoadSize - gathered, &got)) {
            uint32_t code = p.GetLastError();
            if (code != platform::ErrorBrokenPipe) Fail(code);
            break;
        }
        if (got == 0) break;
        gathered += got;
    }
    return gathered;
}

// A short write of a file kept in whole lines, `taken` bytes of a
// write-out, is truncated to the end of its last whole line, which lies in
// those bytes or just before them (each write-out of it starts at a line
// start); gives how many of the bytes stay in the file. Where the file
// pointer cannot be moved back, the file keeps them and the rest of the
// line waits: a later write-out may still end the line. Where only the cut
// fails, the bytes past the pointer are the line's own, and its write-out
// goes over them; the cut stays owed (CutOwed), for a write-out that writes
// less than they are, or nothing.
uint32_t KeptOfPartWriteOut(TextFile& file, uint32_t taken) {
    const auto lineEnd = std::find(std::make_reverse_iterator(file.Buffer + taken),
                                   std::make_reverse_iterator(file.Buffer), LF);
    const uint32_t whole = static_cast<uint32_t>(lineEnd.base() - file.Buffer);
    if (whole == taken) return taken;
    platform::Platform& p = Current();
    if (!p.SetFilePointer(file.Handle, file.Taken + whole)) return taken;
    file.CutOwed = !p.SetEndOfFile(file.Handle);
    return whole;
}

// The file pointer stands after the bytes the file took: a cut still owed
// is made there, once more, before the handle goes. A file written from its
// start only ever loses bytes past its last write-out by it.
void MakeOwedCut(TextFile& file) {
    if (file.CutOwed) file.CutOwed = !Current().SetEndOfFile(file.Handle);
}

void WriteOutBuffer(TextFile& file) {
    // The main thread's files are whole here: the fatal end of a fault on
    // another thread may take them (runtime/file_owner.h).
    HandOverFilesIfWanted();
    platform::Platform& p = Current();
    uint32_t total = 0;
    uint32_t wanted = static_cast<uint32_t>(file.BufferPos);
    while (total < wanted) {
        uint32_t written = 0;
        const bool done = p.WriteFile(file.Handle, file.Buffer + total, wanted - total, &written);
        // A write that fails may still say it took some bytes: they are in
        // the file.
        total += written;
        if (!done) {
            Fail(p.GetLastError());
            break;
        }
        if (written == 0) break;
    }
    if (total < wanted) {
        PendingIoError = ErrorDiskWrite;
        if (file.KeptInWholeLines) total = KeptOfPartWriteOut(file, total);
    }
    file.Taken += total;
    // What did not reach the file stays for the write-out of a fatal end:
    // once the failure has passed, the file still gets every byte in order.
    std::memmove(file.Buffer, file.Buffer + total, wanted - total);
    file.BufferPos = static_cast<int32_t>(wanted - total);
}

void PutBytes(TextFile& file, const uint8_t* bytes, size_t n) {
    while (n > static_cast<size_t>(TextBufferSize - file.BufferPos)) {
        size_t free = static_cast<size_t>(TextBufferSize - file.BufferPos);
        std::memcpy(file.Buffer + file.BufferPos, bytes, free);
        file.BufferPos = TextBufferSize;
        WriteOutBuffer(file);
        // The failed write-out kept what it could not write; the rest of
        // this text is dropped, so that the write-out of a fatal end adds
        // no byte that does not follow the kept ones.
        if (PendingIoError != 0) return;
        bytes += free;
        n -= free;
    }
    std::memcpy(file.Buffer + file.BufferPos, bytes, n);
    file.BufferPos += static_cast<int32_t>(n);
}

enum class Release { Here, OnPool };

// Releases the handle and leaves the file Closed; a character device keeps
// its handle open, as do the standard handles.
// The file is Closed before its handle goes to the close pool, where the
// main thread may hand its files to the fatal end: that end must not close
// the handle again.
void ReleaseHandle(TextFile& file, Release where = Release::Here) {
    const Handle handle = file.Handle;
    const bool owned = !IsStdHandle(handle) && file.Type != FileType::Char;
    file.Handle = platform::InvalidHandle;
    file.Mode = TextFileMode::Closed;
    file.BufferPos = 0;
    file.Loaded.Clear();
    UnlinkOpen(file);
    if (!owned) return;
    if (where == Release::OnPool) {
        HandToClosePool(handle);
    } else {
        Current().CloseHandle(handle);
    }
}

bool IsOpen(const TextFile& file) {
    return file.Mode == TextFileMode::Reading || file.Mode == TextFileMode::Writing;
}

// Closes an open file without regard to PendingIoError: what was written is
// written out first. Used where a file is given up rather than closed.
void WriteOutAndRelease(TextFile& file, Release where = Release::Here) {
    if (file.IsWriting()) {
        WriteOutBuffer(file);
        MakeOwedCut(file);
    }
    ReleaseHandle(file, where);
}

// Closes an open file with nothing pending; else only sets the error.
void CloseFile(TextFile& file, Release where) {
    if (PendingIoError != 0) return;
    if (!IsOpen(file)) {
        PendingIoError = ErrorNotOpen;
        return;
    }
    WriteOutAndRelease(file, where);
}

void Open(TextFile& file, TextFileMode mode) {
    if (PendingIoError != 0) return;
    if (file.Mode == TextFileMode::Unbound) {
        PendingIoError = ErrorNotAssigned;
        return;
    }
    if (IsOpen(file)) WriteOutAndRelease(file);
    if (PendingIoError != 0) return;
    file.Mode = mode;
    file.BufferPos = 0;
    file.Taken = 0;
    file.CutOwed = false;
    file.Loaded.Clear();
    file.FlushAfterLine = false;
    platform::Platform& p = Current();
    if (p.UsesBackslashNames()) std::replace(file.Name.begin(), file.Name.end(), '/', '\\');
    bool reading = mode == TextFileMode::Reading;
    if (file.Name.empty()) {
        file.Handle = reading ? Standard().Input : Standard().Output;
    } else {
        file.Handle = p.CreateFileA(file.Name.c_str(),
                                    reading ? platform::OpenMode::Read : platform::OpenMode::Write);
        if (file.Handle == platform::InvalidHandle) Fail(p.GetLastError());
    }
    if (PendingIoError != 0) {
        file.Mode = TextFileMode::Closed;
        file.Handle = platform::InvalidHandle;
        return;
    }
    // The type of a handle never changes: it is asked for once.
    file.Type = p.GetFileType(file.Handle);
    file.FlushAfterLine = !reading && file.Type == FileType::Char;
    LinkOpen(file);
}

}  // namespace

uint16_t MapWin32Error(uint32_t code) {
    // The system's errors 19 to 31 (write-protected disk to general
    // failure) are faults of the drive, not of the file. Reports number
    // them 150 to 162, apart from the file errors, as the earlier tool's
    // reports did: a write-protected disk reads as error 150.
    if (code >= 19 && code <= 31) return static_cast<uint16_t>(code + 131);
    if (code == platform::ErrorSharingViolation) return 5;
    // A name too long for the system: 206 would read as a floating-point
    // underflow in the report.
    if (code == platform::ErrorFilenameTooLong) return 3;
    return static_cast<uint16_t>(code);
}

// The system releases the handles of a process that ends; a TextFile only
// has to leave the chain of open files when it goes.
TextFile::~TextFile() {
    UnlinkOpen(*this);
}

void TextFile::Bind(std::string_view name) {
    if (IsOpen(*this)) WriteOutAndRelease(*this);
    Handle = platform::InvalidHandle;
    Mode = TextFileMode::Closed;
    BufferPos = 0;
    Loaded.Clear();
    FlushAfterLine = false;
    Name.assign(name.data(), name.size());
}

IoOutcome TextFile::OpenForReading() {
    Open(*this, TextFileMode::Reading);
    return {};
}

IoOutcome TextFile::CreateForWriting() {
    Open(*this, TextFileMode::Writing);
    return {};
}

IoAnswer TextFile::Load(size_t n) {
    if (!Ready(*this, TextFileMode::Reading)) return {false};
    // A load is a step of the main thread where its files are whole.
    HandOverFilesIfWanted();
    uint32_t got = ReadLoad(*this, Loaded.MakeRoom(n, InputLoadSize));
    Loaded.Added(got);
    return {got != 0};
}

IoOutcome TextFile::WriteLine(std::string_view line) {
    if (!Ready(*this, TextFileMode::Writing)) return {};
    PutBytes(*this, reinterpret_cast<const uint8_t*>(line.data()), line.size());
    if (PendingIoError != 0) return {};
    return WriteLines({reinterpret_cast<const char*>(LineEnd), sizeof LineEnd});
}

IoOutcome TextFile::WriteLines(std::string_view lines) {
    if (!Ready(*this, TextFileMode::Writing)) return {};
    PutBytes(*this, reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    if (PendingIoError == 0 && FlushAfterLine) WriteOutBuffer(*this);
    return {};
}

IoOutcome TextFile::WriteOut() {
    if (Ready(*this, TextFileMode::Writing)) WriteOutBuffer(*this);
    return {};
}

IoOutcome TextFile::Close() {
    CloseFile(*this, Release::Here);
    return {};
}

IoOutcome TextFile::CloseOnPool() {
    CloseFile(*this, Release::OnPool);
    return {};
}

bool WaitsAsOnlyLine(const TextFile& file, std::string_view line) {
    const std::string_view waiting(reinterpret_cast<const char*>(file.Buffer),
                                   static_cast<size_t>(file.BufferPos));
    return file.IsWriting() && waiting.size() == line.size() + sizeof LineEnd &&
           waiting.substr(0, line.size()) == line &&
           std::memcmp(waiting.data() + line.size(), LineEnd, sizeof LineEnd) == 0;
}

void DropWaiting(TextFile& file) {
    file.BufferPos = 0;
}

bool RemoveIfEmpty(TextFile& file) {
    if (!file.IsWriting() || file.Type != FileType::Disk || file.Taken != 0 || file.BufferPos != 0)
        return false;
    ReleaseHandle(file);
    return Current().DeleteFileA(file.Name.c_str());
}

void WriteOutOpenFiles() {
    while (openFiles != nullptr) WriteOutAndRelease(*openFiles);
}

void RaisePendingIoError() {
    uint16_t number = PendingIoError;
    PendingIoError = 0;
    RaiseNumberedError(number, FORMSPLIT_HERE_ADDRESS());
}
