// The Linux platform's window station: its box is a text on standard error,
// which a person sees only on a terminal, so the station counts as visible
// exactly when standard error is one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/platform.h"

namespace {

struct StandardError {
    const char* Name;
    int (*Open)();  // a descriptor for standard error
    bool Visible;
};

int Terminal() {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    return open(ptsname(master), O_RDWR | O_NOCTTY);
}

int File() {
    char name[] = "/tmp/formsplit-station-XXXXXX";
    int fd = mkstemp(name);
    unlink(name);
    return fd;
}

int Pipe() {
    int ends[2];
    return pipe(ends) == 0 ? ends[1] : -1;
}

int NullDevice() {
    return open("/dev/null", O_WRONLY);
}

const StandardError StandardErrors[] = {
    {"Terminal", Terminal, true},
    {"File", File, false},
    {"Pipe", Pipe, false},
    {"NullDevice", NullDevice, false},
};

class WindowStation : public testing::TestWithParam<StandardError> {};

// Asked in a child, whose standard error can be anything.
TEST_P(WindowStation, IsVisibleExactlyWhereStandardErrorIsATerminal) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = GetParam().Open();
        uint32_t flags = 0xFF;
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 ||
            !platform::SystemPlatform().GetWindowStationFlags(&flags))
            _exit(100);
        _exit(static_cast<int>(flags));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().Visible ? platform::WindowStationVisible : 0u);
}

INSTANTIATE_TEST_SUITE_P(Posix, WindowStation, testing::ValuesIn(StandardErrors),
                         [](const testing::TestParamInfo<StandardError>& info) {
                             return info.param.Name;
                         });

}  // namespace
