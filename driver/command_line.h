// The splitting of a command line into its arguments, by the rules that the
// batch files and shortcuts written for formsplit rely on: SplitWithEitherQuote,
// for the argument table (driver/driver.cpp, BuildArgumentTable).
//
// Called by the driver at start-up, on the one thread, before anything can
// fail. Thread-safety: a function of its argument alone. It allocates, so
// the fatal end never calls it.
#pragma once

#include <string>
#include <vector>

// Splits a Windows command line into its tokens, the program's name first.
// Double quotes and apostrophes quote stretches (each inside the other is an
// ordinary unit); units 1 to 32 separate tokens outside quotes; a backslash
// is an ordinary unit; a quote left open is closed by the end of the line.
// These are not the rules of a Windows C program (which has backslash
// escapes and no apostrophes): they are the earlier tool's, kept so that
// the shortcuts and batch files written for it pass the same argument.
//
// The same rules on bytes (char) and on the UTF-16 units in which the
// system holds the command line (char16_t). On UTF-16 units only those
// very characters quote and separate: a fullwidth quotation mark or an
// ideographic space is an ordinary character, whatever an ANSI conversion
// would have made of it.
template <typename Unit>
std::vector<std::basic_string<Unit>> SplitWithEitherQuote(const Unit* commandLine);

extern template std::vector<std::string> SplitWithEitherQuote(const char* commandLine);
extern template std::vector<std::u16string> SplitWithEitherQuote(const char16_t* commandLine);
