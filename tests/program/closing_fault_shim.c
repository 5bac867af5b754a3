/* closing_fault_shim.so: a preloaded library that faults on a thread that
 * closes form files (any thread but the main one), as foreign code that
 * hooks the close can. FORMSPLIT_FAULT chooses where, FORMSPLIT_FAULT_AT at
 * the how-manyth such call (from 1):
 *
 *   close        an access violation in the close
 *   locked       an access violation right after the thread takes a lock
 *   overflow     a stack overflow in the close
 *   close-twice  as close, and again in the next close on that thread: the
 *                fatal end runs there, and closes the open files
 *
 * With any of them, a write to standard error from such a thread takes
 * ReportMilliseconds, as a report in a box waits for its OK: the main thread
 * has time to go on, should nothing stop it.
 *
 *   FORMSPLIT_FAULT=locked FORMSPLIT_FAULT_AT=3 \
 *       LD_PRELOAD=./closing_fault_shim.so formsplit batch.xml */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum Place { Nowhere, InClose, AfterLock, OverflowInClose, InCloseTwice };

enum { ReportMilliseconds = 300 };

static enum Place ChosenPlace(void) {
    const char* place = getenv("FORMSPLIT_FAULT");
    if (place == NULL) return Nowhere;
    if (strcmp(place, "close") == 0) return InClose;
    if (strcmp(place, "locked") == 0) return AfterLock;
    if (strcmp(place, "overflow") == 0) return OverflowInClose;
    if (strcmp(place, "close-twice") == 0) return InCloseTwice;
    return Nowhere;
}

static atomic_long calls;
static atomic_int faultedThread;

/* Whether this call, of the kind `place` counts, is the one to fault. */
static int IsTheCall(enum Place place) {
    if (ChosenPlace() != place || gettid() == getpid()) return 0;
    const char* at = getenv("FORMSPLIT_FAULT_AT");
    return atomic_fetch_add(&calls, 1) + 1 == (at != NULL ? atol(at) : 1);
}

static int* volatile nowhere = NULL;

static void AccessViolation(void) {
    atomic_store(&faultedThread, gettid());
    *nowhere = 1;
}

static volatile int never = -1;

static int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = (char)depth;
    if (depth == never) return 0;
    return Recurse(depth + 1) + frame[0];
}

int close(int fd) {
    static int (*real)(int);
    if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (ChosenPlace() == InCloseTwice && atomic_load(&faultedThread) == gettid()) AccessViolation();
    if (IsTheCall(InClose) || IsTheCall(InCloseTwice)) AccessViolation();
    if (IsTheCall(OverflowInClose)) never = Recurse(0);
    return real(fd);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    static int (*real)(pthread_mutex_t*);
    if (real == NULL) real = (int (*)(pthread_mutex_t*))dlsym(RTLD_NEXT, "pthread_mutex_lock");
    const int locked = real(mutex);
    if (IsTheCall(AfterLock)) AccessViolation();
    return locked;
}

ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*real)(int, const void*, size_t);
    if (real == NULL) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (fd == STDERR_FILENO && ChosenPlace() != Nowhere && gettid() != getpid()) {
        struct timespec wait = {0, ReportMilliseconds * 1000000L};
        while (nanosleep(&wait, &wait) != 0) {}
    }
    return real(fd, data, size);
}
