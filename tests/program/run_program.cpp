/*
 * Starts the real formsplit executable in a child process and collects what it left behind.
 * RunFormsplit builds every argv and envp string before the fork. The child then enters the
 * folder, points standard error at a file, pipe or terminal, applies limits, the SIGCHLD
 * disposition and the alarm, and execs. The parent waits, turns the wait status into one number,
 * and reads standard error and, under time(1), the peak size. The file helpers and RegistryFor
 * prepare and inspect the test folder around a run.
 */
#include "tests/program/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Everything the started program needs, made before the fork: between fork
// and exec the child may only make system calls.
struct ChildStart {
    std::vector<std::string> ArgvStrings;
    std::vector<std::string> EnvStrings;
    // Argv and Envp hold pointers into ArgvStrings and EnvStrings, so those vectors must not
    // change after PointAt has run.
    std::vector<char*> Argv;
    std::vector<char*> Envp;
};

// Appends one pointer per string plus the terminating nullptr that execve needs.
void PointAt(std::vector<std::string>& strings, std::vector<char*>& pointers) {
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
}

void Limit(int resource, size_t bytes) {
    // Zero means no limit; otherwise the soft and hard limits are both set to the byte count.
    if (bytes == 0) return;
    const rlimit limit{bytes, bytes};
    setrlimit(resource, &limit);
}

// The child's side: only calls that are safe after a fork, then the exec.
[[noreturn]] void StartChild(const ChildStart& start, const std::string& folder,
                             const std::string& stderrPath, int stderrEnd,
                             const RunOptions& options) {
    // A failed chdir or standard-error setup ends the child with 126, and a failed execve with
    // 127; RunFormsplit reports these as the program's status.
    if (chdir(folder.c_str()) != 0) _exit(126);
    // A given end (terminal writer or pipe writer) is used as it is; otherwise a fresh .stderr
    // file is truncated. dup2 gives descriptor 2 a copy without close-on-exec, so only the extra
    // descriptor closes at exec.
    const int stderrFile =
        stderrEnd >= 0 ? stderrEnd
                       : open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (stderrFile < 0 || dup2(stderrFile, STDERR_FILENO) < 0) _exit(126);
    Limit(RLIMIT_AS, options.MemoryLimit);
    Limit(RLIMIT_FSIZE, options.FileSizeLimit);
    // An ignored disposition is kept across execve, so the program starts with it.
    if (options.ChildSignalIgnored) signal(SIGCHLD, SIG_IGN);
    // alarm(0) sets no alarm, so a TimeLimit of 0 means no time limit.
    alarm(options.TimeLimit);
    execve(start.Argv[0], start.Argv.data(), start.Envp.data());
    _exit(127);
}

// A terminal for the program's standard error: its two ends, -1 each when
// it cannot be had.
struct Terminal {
    int Reader = -1;
    int Writer = -1;
};

Terminal OpenTerminal() {
    Terminal terminal;
    terminal.Reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.Reader < 0 || grantpt(terminal.Reader) != 0 || unlockpt(terminal.Reader) != 0)
        throw std::runtime_error("cannot make a terminal");
    terminal.Writer = open(ptsname(terminal.Reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode;
    if (terminal.Writer < 0 || tcgetattr(terminal.Writer, &mode) != 0)
        throw std::runtime_error("cannot open the terminal");
    // Raw mode keeps the line discipline from turning "\n" into "\r\n", so Stderr holds the bytes
    // as written.
    cfmakeraw(&mode);
    tcsetattr(terminal.Writer, TCSANOW, &mode);
    return terminal;
}

// What the program left on the terminal, once it has ended: the reader's
// end gives it and then fails, as no writer is left.
std::string ReadTerminal(const Terminal& terminal) {
    // Once the parent's writer is closed and the child has ended, read returns the buffered bytes
    // and then fails, which ends the loop.
    close(terminal.Writer);
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = read(terminal.Reader, buffer, sizeof buffer)) > 0) got.append(buffer, n);
    close(terminal.Reader);
    return got;
}

}  // namespace

ProgramResult RunFormsplit(const std::vector<std::string>& arguments, const std::string& folder,
                           const RunOptions& options) {
    const std::string stderrPath = folder + "/.stderr";
    const std::string peakPath = folder + "/.peak";
    ChildStart start;
    if (options.MeasurePeak)
        start.ArgvStrings = {"/usr/bin/time", "-q", "-f", "%M", "-o", peakPath};
    start.ArgvStrings.push_back(FORMSPLIT_BINARY);
    start.ArgvStrings.insert(start.ArgvStrings.end(), arguments.begin(), arguments.end());
    // The test's own registry file unless the test names one: no test may
    // read the registry of the machine's user.
    // The first of two equal names is the one a program sees.
    start.EnvStrings = options.Environment;
    // This default comes after the test's own entries, so a FORMSPLIT_REGISTRY from options wins;
    // the parent's FORMSPLIT_ variables are left out.
    start.EnvStrings.push_back("FORMSPLIT_REGISTRY=" + folder + "/.no-registry.reg");
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("FORMSPLIT_", 0) != 0) start.EnvStrings.push_back(*e);
    }
    PointAt(start.ArgvStrings, start.Argv);
    PointAt(start.EnvStrings, start.Envp);

    int pipeEnds[2] = {-1, -1};
    if (options.StderrReaderGone) {
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        // With the reader closed before the fork, the program's writes to standard error find no
        // reader.
        close(pipeEnds[0]);
    }
    const Terminal terminal = options.StderrTerminal ? OpenTerminal() : Terminal{};
    const int stderrEnd = options.StderrTerminal ? terminal.Writer : pipeEnds[1];
    const pid_t pid = fork();
    if (pid == 0) StartChild(start, folder, stderrPath, stderrEnd, options);
    // The parent's copy of the write end is closed so that only the child holds it.
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (pid < 0) throw std::runtime_error("cannot start formsplit");
    int status = 0;
    // waitpid is retried while it fails, such as when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0) {}
    ProgramResult result;
    // A death by signal becomes 128 plus its number: SIGALRM (14) gives 142.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Stderr = options.StderrTerminal ? ReadTerminal(terminal) : ReadFile(stderrPath);
    fs::remove(stderrPath);
    result.PeakBytes =
        options.MeasurePeak ? std::strtoull(ReadFile(peakPath).c_str(), nullptr, 10) * 1024 : 0;
    fs::remove(peakPath);
    return result;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool Exists(const std::string& path) {
    struct stat info;
    // lstat makes a dangling link or a fifo count as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
        std::string name = entry.path().filename().string();
        // Names starting with "." are skipped, such as .stderr and .registry.reg.
        if (name.rfind(".", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string RegistryFor(const std::string& setupFolder) {
    std::string escaped;
    for (char c : setupFolder) {
        // Backslash and quote get a backslash before them: C:\a"b becomes C:\\a\"b.
        if (c == '\\' || c == '"') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ormu6]\r\n\"SetupPath\"=\"" + escaped +
           "\"\r\n";
}
