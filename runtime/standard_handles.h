// The standard input, output and error handles, fetched once at start-up:
// what files with an empty name stand for, and where a text for the user
// goes besides a box. Read by text_file.cpp and user_message.cpp.
//
// REQUIRES: FetchStandardHandles (StartRuntime) before UserMessage::Start
// and before any file with an empty name is opened.
//
// Thread-safety: fetched on the main thread before any other thread runs;
// read-only after, so any thread may read Standard().
// Fatal end: may call Standard(); it is a read of fixed data.
#pragma once

#include "platform/platform.h"

struct StandardHandles {
    platform::Handle Input = platform::InvalidHandle;
    platform::Handle Output = platform::InvalidHandle;
    platform::Handle Error = platform::InvalidHandle;
};

// Asks the platform for the three handles; start-up does it once.
void FetchStandardHandles();
// The handles fetched; InvalidHandle each before the fetch.
const StandardHandles& Standard();
