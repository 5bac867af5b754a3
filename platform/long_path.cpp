#include "platform/long_path.h"

#include <cwchar>

namespace platform {

namespace {

struct PathKind {
    const wchar_t* Start;   // what the full path starts with
    const wchar_t* Prefix;  // what takes its place
};

// The kinds of full path by how they start, the first that matches
// counting: "\\?\" and "\\.\" both start like a share's "\\".
constexpr PathKind PathKinds[] = {
    {L"\\\\?\\", L"\\\\?\\"},
    {L"\\\\.\\", L"\\\\?\\"},
    {L"\\\\", L"\\\\?\\UNC\\"},
    {L"", L"\\\\?\\"},
};

bool StartsWith(const wchar_t* text, const wchar_t* start) {
    return std::wcsncmp(text, start, std::wcslen(start)) == 0;
}

}  // namespace

bool LongPathForm(const wchar_t* fullPath, wchar_t* out, size_t capacity) {
    const PathKind* kind = PathKinds;
    while (!StartsWith(fullPath, kind->Start)) ++kind;  // the last kind matches any path
    const wchar_t* rest = fullPath + std::wcslen(kind->Start);
    const size_t prefixLength = std::wcslen(kind->Prefix);
    const size_t restLength = std::wcslen(rest);
    if (prefixLength + restLength >= capacity) return false;
    // `out` may be the buffer that holds `fullPath`: the rest moves first.
    std::wmemmove(out + prefixLength, rest, restLength + 1);
    std::wmemcpy(out, kind->Prefix, prefixLength);
    return true;
}

}  // namespace platform
