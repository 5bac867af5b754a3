// The ANSI form of a name that the system holds in UTF-16, for the ANSI
// file calls, the form program's command line and the list file, which all
// take the ANSI code page's bytes. Kept apart from the Windows
// implementation, which gives it the system's conversion and short names,
// so that it is tried on every build.
//
// Called by the Windows platform for the batch's path from the command line
// and the setup folder from the registry, and by the tests' fake; from one
// thread at a time. It raises nothing: the fatal end never calls it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// What the ANSI form of a name needs from the system.
class AnsiNameSource {
public:
    virtual ~AnsiNameSource() = default;
    // The code page's bytes for `text`, with no best-fit: false when some
    // character has no exact form in the code page. The bytes then hold the
    // code page's default character in its place.
    virtual bool ToAnsi(std::u16string_view text, std::string* bytes) = 0;
    // The short path of an existing entry (GetShortPathNameW): each element
    // that has a short (8.3) name by that name. Where the drive keeps no
    // short names the path comes back as it is. False, with the system's
    // error, where there is no such entry.
    virtual bool ShortPath(const std::u16string& path, std::u16string* shortPath,
                           uint32_t* error) = 0;
};

// Puts the ANSI form of `path` in `ansi` and gives 0, or gives the Win32
// error that keeps it from one:
//   - a path whose every character converts exactly: its bytes, with no
//     call for a short name;
//   - otherwise each folder of the path that the code page cannot write
//     (the elements before the last \ or /) by its short name, the rest as
//     it stands: C:\Users\Kovács Gergő\Documents\b.xml under Windows-1252
//     becomes C:\Users\KOVCSG~1\Documents\b.xml;
//   - ErrorNoUnicodeTranslation where the last element (the file name,
//     which other names are made from) cannot be written, or a folder's
//     short name cannot be written either (the drive keeps none);
//   - the short-name call's error where that folder does not exist.
// On an error `ansi` holds the conversion with the default character: it
// must name no file, since it may name a look-alike.
uint32_t AnsiPathForm(std::u16string_view path, AnsiNameSource& system, std::string* ansi);

}  // namespace platform
