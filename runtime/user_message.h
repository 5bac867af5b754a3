// Where a text for the user goes: the one place that decides between a
// message box, standard error, a console and the Application event log, and
// how the text reads there. The platform only gives facts: whether a box
// can be seen, what kind of handle standard error is, and what the program
// was linked as.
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
//
// On a station nobody sees, a report, windowed or console, goes to the
// Application event log as well, standard error or none: a scheduled task
// or a service often has none, and an administrator looks for the reason of
// an unattended failure there. The usage text is no failure and is never
// logged.
//
// Callers: start-up (Start), the driver (ShowUsage's Show, NameBatch as a
// split begins), the error box (ShowReport, on the fatal path), the
// platform (Notice). One thread at a time: the fatal end reports once, and
// no other text is shown while it does. Nothing here uses the heap, so the
// fatal end may call every function.
#pragma once

#include <string_view>

namespace UserMessage {

// Asks once, at start-up, where texts go, and takes the platform's notices
// from then on. Until then a text is shown in a box alone. Forgets the
// batch named before.
void Start();

// Shows a NUL-terminated Windows-1250 text with its caption where the route
// says. Needs no heap, and cannot fail: a failing write is ignored.
void Show(const char* text, const char* caption);

// Shows a report (a box of the error box) as Show does, and on a station
// nobody sees also logs it: its caption, its text and the batch's name, one
// event for each call. A log that refuses it changes nothing.
void ShowReport(const char* text, const char* caption);

// The batch that the run splits, named in what a report logs from then on.
// Kept in a fixed buffer, cut where the log's text would end.
// REQUIRES: Start has run.
void NameBatch(std::string_view name);

// A notice of the platform's own: written to standard error as it stands,
// wherever there is one; never a box.
void Notice(const char* text);

}  // namespace UserMessage
