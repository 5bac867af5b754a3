// The Linux platform's console: a terminal takes characters as UTF-8, and
// nothing else counts as a console. There is no window station where a box
// could be seen, and the program runs as a console program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace {

// A descriptor that WriteConsoleW is given, and where to read what it got.
struct Target {
    int Writer = -1;
    int Reader = -1;
};

Target Terminal() {
    Target target;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return target;
    target.Writer = open(ptsname(master), O_RDWR | O_NOCTTY);
    // Raw, so that the terminal hands its reader the bytes as written.
    termios mode;
    if (tcgetattr(target.Writer, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(target.Writer, TCSANOW, &mode);
    }
    target.Reader = master;
    return target;
}

Target File() {
    char name[] = "/tmp/formsplit-console-XXXXXX";
    Target target;
    target.Writer = mkstemp(name);
    target.Reader = open(name, O_RDONLY);
    unlink(name);
    return target;
}

Target Pipe() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK) != 0) return {};
    return {ends[1], ends[0]};
}

Target NullDevice() {
    return {open("/dev/null", O_WRONLY), -1};
}

std::string ReadAvailable(int fd) {
    std::string got;
    char buffer[256];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, n);
    return got;
}

struct Case {
    const char* Name;
    Target (*Open)();
    bool IsConsole;
};

const Case Cases[] = {
    {"Terminal", Terminal, true},
    {"File", File, false},
    {"Pipe", Pipe, false},
    {"NullDevice", NullDevice, false},
};

class LinuxConsole : public testing::TestWithParam<Case> {};

// "Információ ő €", a surrogate pair (U+1F600) and a lone surrogate.
const uint16_t Text[] = {u'I', u'n',   u'f', u'o',   u'r', u'm',   0x00E1, u'c', u'i',  0x00F3,
                         u' ', 0x0151, u' ', 0x20AC, u' ', 0xD83D, 0xDE00, u' ', 0xDC00};
constexpr char TextAsUtf8[] =
    "Inform\xC3\xA1"
    "ci\xC3\xB3 \xC5\x91 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD";

TEST_P(LinuxConsole, IsATerminalThatTakesUtf8) {
    const Target target = GetParam().Open();
    ASSERT_GE(target.Writer, 0);
    platform::Platform& system = platform::SystemPlatform();
    const bool written =
        system.WriteConsoleW(target.Writer, Text, static_cast<uint32_t>(std::size(Text)));
    EXPECT_EQ(written, GetParam().IsConsole);
    if (target.Reader >= 0) {
        if (target.Reader != target.Writer) close(target.Writer);
        fcntl(target.Reader, F_SETFL, O_NONBLOCK);
        EXPECT_EQ(ReadAvailable(target.Reader), GetParam().IsConsole ? TextAsUtf8 : "");
        close(target.Reader);
    }
}

INSTANTIATE_TEST_SUITE_P(Posix, LinuxConsole, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.Name; });

TEST(LinuxConsole, NoBoxCanBeSeenAndTheProgramIsAConsoleOne) {
    platform::Platform& system = platform::SystemPlatform();
    uint32_t flags = platform::WindowStationVisible;
    ASSERT_TRUE(system.GetWindowStationFlags(&flags));
    EXPECT_EQ(flags & platform::WindowStationVisible, 0u);
    EXPECT_EQ(system.GetSubsystem(), platform::Subsystem::Console);
}

}  // namespace
