// Preloaded into the program by a quit test: writes to standard error, with
// the wall clock in microseconds, the moment the program is told to quit
// (QCoreApplication::exit(), which Quit calls) and, from then on, each
// connection it makes to the sound server (a socket named by PULSE_SERVER)
// and each working movie it opens (a file whose name ends in ".part"), so
// that the test can tell what the program began after the quit rather than
// guess it from the outside, where a busy machine blurs the order.
//
//   quit_watch: exit at=US
//   quit_watch: sound connect at=US begun=US
//   quit_watch: movie open at=US path=PATH
//
// A connection begins on its thread with the making of its main loop
// (pa_mainloop_new() or pa_threaded_mainloop_new()): the program asks
// whether the quit has begun only after that, so a connection made after
// the quit whose loop was made before it was already under way at the quit.
// `begun` is 0 when the thread made no loop.
//
// What comes before the quit is written as well: the test compares each
// moment with the quit's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

static long long nowMicros(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

static void* next(const char* name) {
    return dlsym(RTLD_NEXT, name);
}

// QCoreApplication::exit(int), a static member of Qt Core.
void _ZN16QCoreApplication4exitEi(int code) {
    static void (*real)(int);
    if (real == NULL) {
        // POSIX lets dlsym's answer be a function's address.
        void* found = next("_ZN16QCoreApplication4exitEi");
        memcpy(&real, &found, sizeof real);
    }
    fprintf(stderr, "quit_watch: exit at=%lld\n", nowMicros());
    real(code);
}

// When this thread last made a main loop for the sound server.
static __thread long long loopMadeAt = 0;

typedef void* (*MakeLoop)(void);

static MakeLoop realMakeLoop(const char* name) {
    void* found = next(name);
    MakeLoop real;
    memcpy(&real, &found, sizeof real);
    return real;
}

// The loops' own types are pointers that this file need not know.
void* pa_mainloop_new(void) {
    static MakeLoop real;
    if (real == NULL) {
        real = realMakeLoop("pa_mainloop_new");
    }
    loopMadeAt = nowMicros();
    return real();
}

void* pa_threaded_mainloop_new(void) {
    static MakeLoop real;
    if (real == NULL) {
        real = realMakeLoop("pa_threaded_mainloop_new");
    }
    loopMadeAt = nowMicros();
    return real();
}

// PULSE_SERVER as the rig's sound server sets it: "unix:PATH".
static int isTheSoundServer(const struct sockaddr* address, socklen_t length) {
    const char* server = getenv("PULSE_SERVER");
    if (address == NULL || address->sa_family != AF_UNIX || server == NULL ||
        strncmp(server, "unix:", 5) != 0) {
        return 0;
    }
    const struct sockaddr_un* local = (const struct sockaddr_un*)address;
    const size_t room = length > offsetof(struct sockaddr_un, sun_path)
                            ? length - offsetof(struct sockaddr_un, sun_path)
                            : 0;
    return strnlen(local->sun_path, room) == strlen(server + 5) &&
           strncmp(local->sun_path, server + 5, room) == 0;
}

// glibc declares the address as a transparent union (__CONST_SOCKADDR_ARG)
// where _GNU_SOURCE is defined; the definition takes the same type.
int connect(int fd, __CONST_SOCKADDR_ARG address, socklen_t length) {
    static int (*real)(int, __CONST_SOCKADDR_ARG, socklen_t);
    if (real == NULL) {
        void* found = next("connect");
        memcpy(&real, &found, sizeof real);
    }
    if (isTheSoundServer(address.__sockaddr__, length)) {
        fprintf(stderr, "quit_watch: sound connect at=%lld begun=%lld\n", nowMicros(), loopMadeAt);
    }
    return real(fd, address, length);
}

static void noteMovie(const char* path, int flags) {
    const size_t length = path != NULL ? strlen(path) : 0;
    if ((flags & O_CREAT) != 0 && length > 5 && strcmp(path + length - 5, ".part") == 0) {
        fprintf(stderr, "quit_watch: movie open at=%lld path=%s\n", nowMicros(), path);
    }
}

// The mode is read only with O_CREAT or O_TMPFILE, as libc itself does.
static mode_t modeOf(int flags, va_list rest) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
}

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);

static OpenFunction realOpen(const char* name) {
    void* found = next(name);
    OpenFunction real;
    memcpy(&real, &found, sizeof real);
    return real;
}

static OpenAtFunction realOpenAt(const char* name) {
    void* found = next(name);
    OpenAtFunction real;
    memcpy(&real, &found, sizeof real);
    return real;
}

int open(const char* path, int flags, ...) {
    static OpenFunction real;
    if (real == NULL) {
        real = realOpen("open");
    }
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeOf(flags, rest);
    va_end(rest);
    noteMovie(path, flags);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static OpenFunction real;
    if (real == NULL) {
        real = realOpen("open64");
    }
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeOf(flags, rest);
    va_end(rest);
    noteMovie(path, flags);
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    static OpenAtFunction real;
    if (real == NULL) {
        real = realOpenAt("openat");
    }
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeOf(flags, rest);
    va_end(rest);
    noteMovie(path, flags);
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    static OpenAtFunction real;
    if (real == NULL) {
        real = realOpenAt("openat64");
    }
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeOf(flags, rest);
    va_end(rest);
    noteMovie(path, flags);
    return real(folder, path, flags, mode);
}
