// The form a full path takes for the wide-character file calls past
// MAX_PATH: prefixed with \\?\, which lifts the limit and turns off the
// system's path normalization (no "." or ".." resolved, no "/" turned into
// "\", so the path must be full and normalized already).
// Kept apart from the Windows implementation so that it is tried on every
// build; win32_platform.cpp's file calls are its one caller.
//
// Thread-safety: a function of its arguments, writing only the caller's
// buffer; any thread may call it, the fatal end's write-out too (it
// allocates nothing).
#pragma once

#include <cstddef>

namespace platform {

// Writes the long form of `fullPath` to `out`, of `capacity` wide
// characters with the terminating zero:
//   C:\dir\file           \\?\C:\dir\file
//   \\server\share\file   \\?\UNC\server\share\file
//   \\?\C:\dir\file       as it stands
//   \\.\C:\dir\file       \\?\C:\dir\file   (a device path: the namespace
//                                            of devices, never a share)
// False where it does not fit.
bool LongPathForm(const wchar_t* fullPath, wchar_t* out, size_t capacity);

}  // namespace platform
