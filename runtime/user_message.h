// Where a text for the user goes: the one place that decides between a
// message box, standard error and both. A box is shown only where a person
// can see it and press OK: on a window station nobody sees (a service, a
// scheduled task run without a logged-on user) a box would wait for ever,
// so the text goes to standard error alone. Where standard error is a file
// or a pipe, the text goes there too, so that a batch file can log it.
#pragma once

namespace UserMessage {

// Asks once, at start-up, whether a box can be seen, and takes the standard
// error handle. Until then a text is shown in a box alone.
void Start();

// Shows a NUL-terminated Windows-1250 text: written to standard error whole,
// byte for byte, where that is wanted, then shown in a box where one can be
// seen. Needs no heap, and cannot fail: a failing write is ignored.
void Show(const char* text, const char* caption);

}  // namespace UserMessage
