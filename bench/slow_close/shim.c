/* slow_close.so: a close that takes as long as Windows' CloseHandle takes
 * where an antivirus filter scans each new file as it is closed, or where a
 * network share flushes it: every close of a regular file opened for
 * writing waits FORMSPLIT_CLOSE_DELAY_US microseconds first (and holds the
 * file, with its lock, while it waits). Anything else closes at once.
 *
 *   gcc -O2 -shared -fPIC -o slow_close.so bench/slow_close/shim.c -ldl
 *   FORMSPLIT_CLOSE_DELAY_US=2000 LD_PRELOAD=./slow_close.so formsplit batch.xml
 *
 * It serves closes on any thread; the descriptors it marks are kept in a
 * table of atomic flags. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { Descriptors = 65536 };

static atomic_bool written[Descriptors];

static long DelayMicroseconds(void) {
    static atomic_long delay = -1;
    long known = atomic_load(&delay);
    if (known < 0) {
        const char* text = getenv("FORMSPLIT_CLOSE_DELAY_US");
        known = text != NULL ? strtol(text, NULL, 10) : 0;
        atomic_store(&delay, known);
    }
    return known;
}

static void Note(int fd, int flags) {
    struct stat info;
    if (fd < 0 || fd >= Descriptors || (flags & O_ACCMODE) == O_RDONLY) return;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) atomic_store(&written[fd], 1);
}

static mode_t ModeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
}

/* An open call: the real one, found once, then the descriptor noted. The
 * mode is read where the flags say that it was passed. */
#define OPEN_SHIM(name, parameters, arguments)                               \
    int name parameters {                                                    \
        static int(*real) parameters;                                        \
        if (real == NULL) real = (int(*) parameters)dlsym(RTLD_NEXT, #name); \
        va_list rest;                                                        \
        va_start(rest, flags);                                               \
        const mode_t mode = ModeArgument(flags, rest);                       \
        va_end(rest);                                                        \
        const int fd = real arguments;                                       \
        Note(fd, flags);                                                     \
        return fd;                                                           \
    }

OPEN_SHIM(open, (const char* path, int flags, ...), (path, flags, mode))
OPEN_SHIM(open64, (const char* path, int flags, ...), (path, flags, mode))
OPEN_SHIM(openat, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))
OPEN_SHIM(openat64, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))

int close(int fd) {
    static int (*real)(int);
    if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (fd >= 0 && fd < Descriptors && atomic_exchange(&written[fd], 0)) {
        long delay = DelayMicroseconds();
        struct timespec wait = {delay / 1000000, (delay % 1000000) * 1000};
        while (nanosleep(&wait, &wait) != 0) {}
    }
    return real(fd);
}
