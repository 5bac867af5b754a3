#include "platform/ansi_path.h"

namespace platform {

namespace {

bool IsSeparator(char16_t unit) {
    return unit == u'\\' || unit == u'/';
}

// Where the last element of `path` starts: after its last separator.
size_t LastElementStart(std::u16string_view path) {
    size_t start = path.size();
    while (start > 0 && !IsSeparator(path[start - 1])) --start;
    return start;
}

// The ANSI form of the folder that ends at `end` in `path`: its own name
// where the code page writes it, else the last element of its short path.
uint32_t AnsiFolder(std::u16string_view path, size_t start, size_t end, AnsiNameSource& system,
                    std::string* ansi) {
    if (system.ToAnsi(path.substr(start, end - start), ansi)) return 0;
    std::u16string shortPath;
    uint32_t error = 0;
    if (!system.ShortPath(std::u16string(path.substr(0, end)), &shortPath, &error)) return error;
    const std::u16string_view shortName =
        std::u16string_view(shortPath).substr(LastElementStart(shortPath));
    return system.ToAnsi(shortName, ansi) ? 0 : ErrorNoUnicodeTranslation;
}

}  // namespace

uint32_t AnsiPathForm(std::u16string_view path, AnsiNameSource& system, std::string* ansi) {
    if (system.ToAnsi(path, ansi)) return 0;
    const size_t nameStart = LastElementStart(path);
    std::string name;
    if (!system.ToAnsi(path.substr(nameStart), &name)) return ErrorNoUnicodeTranslation;

    std::string form;
    std::string folder;
    for (size_t start = 0; start < nameStart;) {
        size_t end = start;
        while (!IsSeparator(path[end])) ++end;  // a separator ends every folder
        if (const uint32_t error = AnsiFolder(path, start, end, system, &folder)) return error;
        form += folder;
        form += static_cast<char>(path[end]);  // \ or /, the same byte in every ANSI code page
        start = end + 1;
    }
    *ansi = form + name;
    return 0;
}

}  // namespace platform
