#include "runtime/user_message.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace {

struct Destinations {
    bool BoxSeen = true;
    bool ToStandardError = false;
    platform::Handle StandardError = platform::InvalidHandle;
};

// Set by Start and read by every Show until the process ends.
Destinations destinations;

// A handle that stands for a stream: neither the failure value nor the null
// handle that a program started without the stream is given.
bool IsValid(platform::Handle handle) {
    return handle != platform::InvalidHandle && handle != 0;
}

bool IsFileOrPipe(platform::FileType type) {
    return type == platform::FileType::Disk || type == platform::FileType::Pipe;
}

void WriteToStandardError(const char* text) {
    platform::Platform& p = platform::Current();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    uint32_t left = static_cast<uint32_t>(std::strlen(text));
    while (left > 0) {
        uint32_t written = 0;
        if (!p.WriteFile(destinations.StandardError, bytes, left, &written) || written == 0) return;
        bytes += written;
        left -= written;
    }
}

}  // namespace

namespace UserMessage {

void Start() {
    platform::Platform& p = platform::Current();
    uint32_t flags = 0;
    // A station whose flags cannot be had counts as one a person sees: the
    // box, as always.
    destinations.BoxSeen =
        !p.GetWindowStationFlags(&flags) || (flags & platform::WindowStationVisible) != 0;
    destinations.StandardError = p.GetStdHandle(platform::StdStream::Error);
    // Where no box is seen, standard error is the only way to the user,
    // whatever it is; beside a box, a console gets nothing.
    destinations.ToStandardError =
        IsValid(destinations.StandardError) &&
        (!destinations.BoxSeen || IsFileOrPipe(p.GetFileType(destinations.StandardError)));
}

void Show(const char* text, const char* caption) {
    if (destinations.ToStandardError) WriteToStandardError(text);
    if (destinations.BoxSeen) platform::Current().ShowMessageBox(text, caption);
}

}  // namespace UserMessage
