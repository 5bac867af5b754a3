// Where a text for the user goes: the one place that decides between a
// message box, standard error and both, and how the text reads there. The
// platform only gives facts: whether a box can be seen, what kind of handle
// standard error is, and what the program was linked as.
//
// A windowed program shows a box only where a person can see it and press
// OK: on a window station nobody sees (a service, a scheduled task run
// without a logged-on user) a box would wait for ever, so the text goes to
// standard error alone. Where standard error is a file or a pipe, the text
// goes there too, so that a batch file can log it.
//
// A console program never shows a box while it has a standard error: a
// console gets the caption and the text as characters, a file or a pipe the
// text's bytes. Without a standard error it shows the box as a windowed
// program does. The Linux build is a console program.
#pragma once

namespace UserMessage {

// Asks once, at start-up, where texts go, and takes the platform's notices
// from then on. Until then a text is shown in a box alone.
void Start();

// Shows a NUL-terminated Windows-1250 text with its caption where the route
// says. Needs no heap, and cannot fail: a failing write is ignored.
void Show(const char* text, const char* caption);

// A notice of the platform's own: written to standard error as it stands,
// wherever there is one; never a box.
void Notice(const char* text);

}  // namespace UserMessage
