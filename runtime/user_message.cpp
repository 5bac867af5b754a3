#include "runtime/user_message.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "runtime/standard_handles.h"

namespace {

// Where a text goes, decided once at start-up.
struct Route {
    bool Box = true;       // a message box
    bool Console = false;  // the caption and the text, as characters, to a console
    bool Bytes = false;    // the text's bytes, to standard error
    bool Log = false;      // a report, to the Application event log
};

// Set by Start and read by every Show until the process ends.
Route route;

// The batch's name and the text of an event: fixed, as everything the
// fatal end reads. An event is at most what the log takes.
char batchName[platform::LongestEventText + 1];
char eventText[platform::LongestEventText + 1];

// The line that names the batch in an event, after the report.
constexpr char BatchLabel[] = "Batch: ";

// Windows-1250 bytes 0x80 to 0xFF as Unicode, as the code page defines
// them; 0xFFFD where it leaves a byte undefined. The texts of the system are
// Windows-1250, and a console takes characters.
constexpr uint16_t Cp1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// A handle that stands for a stream: neither the failure value nor the null
// handle that a program started without the stream is given.
bool IsValid(platform::Handle handle) {
    return handle != platform::InvalidHandle && handle != 0;
}

bool IsFileOrPipe(platform::FileType type) {
    return type == platform::FileType::Disk || type == platform::FileType::Pipe;
}

void WriteBytes(const char* text) {
    platform::Platform& p = platform::Current();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    uint32_t left = static_cast<uint32_t>(std::strlen(text));
    while (left > 0) {
        uint32_t written = 0;
        if (!p.WriteFile(Standard().Error, bytes, left, &written) || written == 0) return;
        bytes += written;
        left -= written;
    }
}

// A Windows-1250 text to the console as its characters, through a fixed
// buffer (a report may tell that the heap is exhausted). False where
// standard error takes no console text after all.
bool WriteCharacters(const char* text) {
    platform::Platform& p = platform::Current();
    uint16_t units[256];
    uint32_t used = 0;
    for (const auto* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        units[used++] = *c < 0x80 ? *c : Cp1250High[*c - 0x80];
        if (used == sizeof units / sizeof units[0] || c[1] == 0) {
            if (!p.WriteConsoleW(Standard().Error, units, used)) return false;
            used = 0;
        }
    }
    return true;
}

// On a console a text reads as a box would: its caption on a line, then
// the text.
bool WriteToConsole(const char* text, const char* caption) {
    return WriteCharacters(caption) && WriteCharacters("\n") && WriteCharacters(text) &&
           WriteCharacters("\n");
}

// Appends a text to the event's text at `used`, cut where the buffer ends;
// gives the length now used.
size_t AppendToEvent(size_t used, const char* text) {
    const size_t length = strnlen(text, sizeof eventText - 1 - used);
    std::memcpy(eventText + used, text, length);
    eventText[used + length] = '\0';
    return used + length;
}

// The report as a box shows it, its caption on a line before the text
// (which ends with an empty line), then the batch where one is named.
void LogReport(const char* text, const char* caption) {
    size_t used = AppendToEvent(0, caption);
    used = AppendToEvent(used, "\r\n");
    used = AppendToEvent(used, text);
    if (batchName[0] != '\0') {
        used = AppendToEvent(used, BatchLabel);
        AppendToEvent(used, batchName);
    }
    platform::Current().ReportEventA(eventText);
}

}  // namespace

namespace UserMessage {

void Start() {
    platform::Platform& p = platform::Current();
    uint32_t flags = 0;
    // A station whose flags cannot be had counts as one a person sees: the
    // box, as always.
    const bool boxSeen =
        !p.GetWindowStationFlags(&flags) || (flags & platform::WindowStationVisible) != 0;
    const platform::Handle standardError = Standard().Error;
    const bool hasStandardError = IsValid(standardError);
    const platform::FileType type =
        hasStandardError ? p.GetFileType(standardError) : platform::FileType::Unknown;
    route = Route{};
    if (p.GetSubsystem() == platform::Subsystem::Console && hasStandardError) {
        // A console program's text is where it was started, never in a box
        // that would stop a script: characters on a console, bytes anywhere
        // else.
        route.Box = false;
        route.Console = type == platform::FileType::Char;
        route.Bytes = !route.Console;
    } else {
        // A windowed program shows a box where a person can see it. Where
        // none is seen, standard error is the only way to the user,
        // whatever it is; beside a box, a file or a pipe gets the text too.
        route.Box = boxSeen;
        route.Bytes = hasStandardError && (!boxSeen || IsFileOrPipe(type));
    }
    route.Log = !boxSeen;
    batchName[0] = '\0';
    platform::SetNoticeHandler(Notice);
}

void Show(const char* text, const char* caption) {
    // A character device that is no console (the null device) gets the
    // bytes.
    if (route.Console && !WriteToConsole(text, caption)) WriteBytes(text);
    if (route.Bytes) WriteBytes(text);
    if (route.Box) platform::Current().ShowMessageBox(text, caption);
}

void ShowReport(const char* text, const char* caption) {
    if (route.Log) LogReport(text, caption);
    Show(text, caption);
}

void NameBatch(std::string_view name) {
    const size_t length = name.size() < sizeof batchName ? name.size() : sizeof batchName - 1;
    std::memcpy(batchName, name.data(), length);
    batchName[length] = '\0';
}

void Notice(const char* text) {
    if (IsValid(Standard().Error)) WriteBytes(text);
}

}  // namespace UserMessage
