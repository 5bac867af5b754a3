/*
 * Splits a command line into tokens for char or char16_t units: SplitWithEitherQuote skips
 * separators, then ReadToken gathers units up to an unquoted separator or the end, dropping the
 * quote marks themselves.
 */
#include "driver/command_line.h"

#include <type_traits>

namespace {

enum class Quoting { None, Double, Single };

template <typename Unit>
bool IsSeparator(Unit c) {
    // The unsigned cast keeps high bytes out: a signed char 0xE9 would be -23, but here it is 233,
    // an ordinary unit; zero is the terminator, not a separator.
    const auto code = static_cast<std::make_unsigned_t<Unit>>(c);
    return code >= 1 && code <= 32;
}

// Reads one token starting at `p`; returns the position after it.
template <typename Unit>
const Unit* ReadToken(const Unit* p, std::basic_string<Unit>& token) {
    Quoting quoting = Quoting::None;
    for (; *p != Unit('\0'); ++p) {
        const Unit c = *p;
        if (quoting == Quoting::None && IsSeparator(c)) break;
        // A quote inside the other kind is kept: "it's" gives it's.
        if (c == Unit('"') && quoting != Quoting::Single) {
            quoting = quoting == Quoting::Double ? Quoting::None : Quoting::Double;
        } else if (c == Unit('\'') && quoting != Quoting::Double) {
            quoting = quoting == Quoting::Single ? Quoting::None : Quoting::Single;
        } else {
            token.push_back(c);
        }
    }
    return p;
}

}  // namespace

template <typename Unit>
std::vector<std::basic_string<Unit>> SplitWithEitherQuote(const Unit* commandLine) {
    std::vector<std::basic_string<Unit>> tokens;
    const Unit* p = commandLine;
    for (;;) {
        while (IsSeparator(*p)) ++p;
        if (*p == Unit('\0')) break;
        // The token exists before any unit is read, so `a ""` gives two tokens, "a" and an empty
        // one.
        tokens.emplace_back();
        p = ReadToken(p, tokens.back());
    }
    return tokens;
}

template std::vector<std::string> SplitWithEitherQuote(const char* commandLine);
template std::vector<std::u16string> SplitWithEitherQuote(const char16_t* commandLine);
