// For the tests of the text files themselves, which look at PendingIoError
// instead of raising it: an operation's outcome taken without IoCheck.
#pragma once

#include "runtime/text_file.h"

inline void Unchecked(IoOutcome) {}
inline bool Unchecked(IoAnswer answer) {
    return answer.Value;
}
