// The UTF-16 calls of the platform interface as a system that holds names
// as bytes gives them: each byte in a UTF-16 unit of its value and back,
// over the byte calls. Apart from platform.cpp, which the implementations
// need the other way round.
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace platform {

namespace {

// The registry's result for a buffer too small for the data (ERROR_MORE_DATA).
constexpr int32_t ErrorMoreData = 234;
constexpr uint32_t RegMultiSz = 7;
// What a byte system puts where a UTF-16 unit has no byte.
constexpr char NoByte = '?';

bool IsStringType(uint32_t type) {
    return type == RegSz || type == RegExpandSz || type == RegMultiSz;
}

}  // namespace

bool Platform::GetCommandLineW(std::u16string* commandLine) {
    const char* bytes = GetCommandLineA();
    if (bytes == nullptr) return false;
    commandLine->clear();
    for (; *bytes != '\0'; ++bytes) commandLine->push_back(static_cast<unsigned char>(*bytes));
    return true;
}

// One call of RegQueryValueExA: a string's bytes are read into a buffer of
// half the room given, since each becomes two.
int32_t Platform::RegQueryValueExW(Handle key, const char* name, uint32_t* type, uint8_t* data,
                                   uint32_t* size) {
    const uint32_t room = data != nullptr ? *size : 0;
    std::vector<uint8_t> bytes(room);
    uint32_t byteSize = room;
    const int32_t result =
        RegQueryValueExA(key, name, type, data != nullptr ? bytes.data() : nullptr, &byteSize);
    if (result != ErrorSuccess && result != ErrorMoreData) return result;
    const bool isString = IsStringType(*type);
    *size = isString ? byteSize * 2 : byteSize;
    if (result != ErrorSuccess || data == nullptr) return result;
    if (*size > room) return ErrorMoreData;
    if (!isString) {
        std::memcpy(data, bytes.data(), byteSize);
        return result;
    }
    for (uint32_t i = 0; i < byteSize; ++i) {
        data[2 * i] = bytes[i];  // UTF-16LE: the byte, then a zero byte
        data[2 * i + 1] = 0;
    }
    return result;
}

uint32_t Platform::AnsiPath(std::u16string_view path, std::string* ansi) {
    uint32_t error = 0;
    ansi->clear();
    for (const char16_t unit : path) {
        if (unit > 0xFF) error = ErrorNoUnicodeTranslation;
        ansi->push_back(unit > 0xFF ? NoByte : static_cast<char>(unit));
    }
    return error;
}

}  // namespace platform
