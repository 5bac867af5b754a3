// TextFile: a buffered, line-oriented byte file over a platform handle.
//
// No operation returns a failure. A failing operation leaves an error number
// in PendingIoError, every operation but Bind does nothing while a number is
// pending, and callers pass the outcome of each operation but Bind to
// IoCheck: IoCheck(file.WriteLine(text)).
//
// Callers: the run sequence (the input, the list), the splitter (the list,
// the form files) and the fatal end (WriteOutOpenFiles).
// THREAD: the TextFiles, PendingIoError and the chain of open files belong
// to the main thread; no lock guards them. The fatal end of a fault on
// another thread takes them over first (runtime/file_owner.h): the start of
// every write-out and every load is a point where the main thread may hand
// them over and stop.
// FATAL END: WriteOutOpenFiles; a fatal end that gives up a line just put
// uses WaitsAsOnlyLine, DropWaiting and RemoveIfEmpty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "runtime/read_window.h"

enum class TextFileMode : uint32_t { Unbound = 0, Closed, Reading, Writing };

// Bytes moved per system call. Output reaches the file a full buffer at a
// time (or a line at a time for a character device, or when WriteOut asks);
// input is read a full load at a time.
constexpr int32_t TextBufferSize = 65536;
// Tests build with a load of a few bytes, so that every boundary between
// loads meets every kind of byte.
#ifdef FORMSPLIT_INPUT_LOAD_SIZE
constexpr int32_t InputLoadSize = FORMSPLIT_INPUT_LOAD_SIZE;
#else
constexpr int32_t InputLoadSize = TextBufferSize;
#endif
constexpr uint8_t EndOfFileMark = 0x1A;

// The process-wide I/O error number; 0 means none.
extern uint16_t PendingIoError;

// Raises the fatal error for the pending I/O error number and clears it;
// the address is the point its call returns to, in the procedure that
// checked. It never returns, but is not declared so: the compiler merges
// calls that cannot return into one call for all the checks of a procedure,
// and puts nothing after such a call, so that its return point may lie in
// the next procedure. A call that may return keeps a return point of its
// own, in the procedure that made it (the build makes no call a tail call).
[[gnu::noinline, gnu::cold]] void RaisePendingIoError();

// What every TextFile operation but Bind gives its caller: nothing but the
// duty to pass it to IoCheck at once. A call whose outcome is dropped is a
// warning, and so an error in the warnings-as-errors builds: no check can be
// forgotten. The error itself stays in PendingIoError.
struct [[nodiscard]] IoOutcome {};
// The outcome of an operation that also answers a question (Load).
struct [[nodiscard]] IoAnswer {
    bool Value;
};

// Follows every TextFile operation but Bind: a pending I/O error number
// becomes a fatal error whose address is the point just after the check.
// Always inlined, also in a build without optimisation, so that each check
// makes a call of its own in the procedure that checks.
[[gnu::always_inline]] inline void IoCheck(IoOutcome) {
    if (PendingIoError != 0) RaisePendingIoError();
}

// The answer, once no error is pending; it is not used when one is.
[[gnu::always_inline]] inline bool IoCheck(IoAnswer answer) {
    IoCheck(IoOutcome{});
    return answer.Value;
}

struct TextFile {
    platform::Handle Handle = 0;
    TextFileMode Mode = TextFileMode::Unbound;
    int32_t BufferPos = 0;  // Writing: the bytes waiting in Buffer
    uint64_t Taken = 0;     // Writing: the bytes the file took since it was made
    bool FlushAfterLine = false;
    // A file whose every line is read on its own, as a name (the list file),
    // holds whole lines only, after any end: a short write of it is
    // truncated to the end of its last whole line, and the line cut waits
    // whole in Buffer again, for a later write-out. The truncate needs every
    // write-out to start at a line start: such a file's lines
    // are shorter than Buffer and each is written out as it ends (WriteOut).
    // Costs nothing while every write-out is taken whole.
    bool KeptInWholeLines = false;
    // A truncate that failed after the pointer moved back: bytes of the
    // line cut may lie past the file pointer until a write-out goes over
    // them, or the truncate, made again before the handle is released,
    // succeeds.
    bool CutOwed = false;
    platform::FileType Type = platform::FileType::Unknown;  // of the open handle
    std::string Name;
    TextFile* NextOpen = nullptr;    // chain of the open files, see WriteOutOpenFiles
    ReadWindow Loaded;               // Reading: the bytes loaded and not yet released
    uint8_t Buffer[TextBufferSize];  // Writing: the bytes not yet passed to the file

    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    // Binds a name. A file still open is first written out and closed, with
    // nothing added; a failure of that write-out is left pending.
    void Bind(std::string_view name);
    IoOutcome OpenForReading();
    IoOutcome CreateForWriting();
    // Reading: releases the first `n` bytes of Loaded and loads up to
    // InputLoadSize more after the rest. The answer is false when none
    // came: the end of the data, or a failure left pending.
    IoAnswer Load(size_t n);
    IoOutcome WriteLine(std::string_view line);
    // Bytes that are whole lines, each already ended by CR LF.
    IoOutcome WriteLines(std::string_view lines);
    // Passes the bytes waiting in Buffer to the file now; it stays open.
    // One system call, made only where a line must be on disk before the
    // next writes (of any file) can fill the disk.
    IoOutcome WriteOut();
    IoOutcome Close();
    // Close, but the handle is released by the close pool
    // (runtime/close_pool.h): for a file written to the end that nothing
    // opens again before FinishPoolCloses.
    IoOutcome CloseOnPool();
    // Open for writing: a form file between its start and its end.
    bool IsWriting() const { return Mode == TextFileMode::Writing; }
};

uint16_t MapWin32Error(uint32_t code);

// For a fatal end that gives up the line just put to `file`: whether the
// bytes waiting in its Buffer are that line and its line end and nothing
// else, so that none of it reached the file.
bool WaitsAsOnlyLine(const TextFile& file, std::string_view line);

// Drops the bytes waiting in Buffer: no write-out, not even the one of a
// fatal end, passes them on.
void DropWaiting(TextFile& file);

// Closes a disk file open for writing that holds nothing, no byte taken and
// none waiting, and removes it, ignoring failures; true when it is gone. A
// file that holds anything is left as it is: a fatal end loses no content.
bool RemoveIfEmpty(TextFile& file);

// Writes out and closes every TextFile still open, in the order they were
// opened, ignoring failures, and makes a cut still owed: a step of the
// fatal end, so that nothing written is lost and nothing is left held. A
// write-out that failed before is tried once more. It waits for no thread
// and takes no lock.
// REQUIRES: the calling thread has the files: the main thread, or the
// fatal end that took them from it (runtime/file_owner.h).
void WriteOutOpenFiles();
