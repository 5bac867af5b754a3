/*
 * Asks the platform for the standard input, output and error handles and keeps them in one record,
 * read by reference.
 */
#include "runtime/standard_handles.h"

namespace {

StandardHandles fetched;

}  // namespace

void FetchStandardHandles() {
    platform::Platform& p = platform::Current();
    fetched.Input = p.GetStdHandle(platform::StdStream::Input);
    fetched.Output = p.GetStdHandle(platform::StdStream::Output);
    fetched.Error = p.GetStdHandle(platform::StdStream::Error);
}

const StandardHandles& Standard() {
    return fetched;
}
