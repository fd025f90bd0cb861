// Preloaded into the program by the recording tests: watches what it does to
// the files of the folder VEXLIN_WATCHED_FOLDER names. Each rename or link
// into it, and each read begun of a file there, is written to standard error
// with the wall clock in microseconds,
//
//   working_folder_watch: rename at=US to=PATH
//   working_folder_watch: read at=US
//
// so that a test can tell what the program did after its quit (quit_watch.c
// writes that moment on the same clock). With VEXLIN_KILL_WHEN_SHOWN=1 it
// ends the program with SIGKILL at the moment a recording's movie first
// shows under its own name there (a "*.mp4") while no working movie
// ("*.part") is left beside it, the moment its delivery is under way, as a
// kill -9 or a crash could end it; looked at after each rename, link and
// removal there.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "open_file_path.h"

static int endsWith(const char* name, const char* suffix) {
    const size_t length = strlen(name);
    const size_t tail = strlen(suffix);
    return length > tail && strcmp(name + length - tail, suffix) == 0;
}

static long long nowMicros(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

static int inTheFolder(const char* path) {
    const char* folder = getenv("VEXLIN_WATCHED_FOLDER");
    return folder != NULL && *folder != '\0' && path != NULL &&
           strncmp(path, folder, strlen(folder)) == 0;
}

// Whether `fd` is a file of the folder.
static int readsTheFolder(int fd) {
    const char* folder = getenv("VEXLIN_WATCHED_FOLDER");
    if (folder == NULL || *folder == '\0') {
        return 0;
    }
    char target[4096];
    if (!openFilePath(fd, target, sizeof target)) {
        return 0;
    }
    char real[4096];
    return realpath(folder, real) != NULL && strncmp(target, real, strlen(real)) == 0 &&
           target[strlen(real)] == '/';
}

static void killWhenShown(void) {
    const char* asked = getenv("VEXLIN_KILL_WHEN_SHOWN");
    if (asked == NULL || strcmp(asked, "1") != 0) {
        return;
    }
    DIR* dir = opendir(getenv("VEXLIN_WATCHED_FOLDER"));
    if (dir == NULL) {
        return;
    }
    int shown = 0;
    int working = 0;
    for (struct dirent* entry = readdir(dir); entry != NULL; entry = readdir(dir)) {
        if (endsWith(entry->d_name, ".part")) {
            working = 1;
        } else if (entry->d_name[0] != '.' && endsWith(entry->d_name, ".mp4")) {
            shown = 1;
        }
    }
    closedir(dir);
    if (shown && !working) {
        fprintf(stderr, "working_folder_watch: killed\n");
        kill(getpid(), SIGKILL);
    }
}

static void written(const char* what, const char* to) {
    fprintf(stderr, "working_folder_watch: %s at=%lld to=%s\n", what, nowMicros(), to);
}

static void* next(const char* name) {
    return dlsym(RTLD_NEXT, name);
}

// What a rename or link that succeeded did in the folder: said, and the end
// of the program where that is asked for.
static int named(int result, const char* how, const char* to) {
    if (result == 0 && inTheFolder(to)) {
        written(how, to);
        killWhenShown();
    }
    return result;
}

#define REAL(type, name, args)                                                                     \
    static type(*real) args;                                                                       \
    if (real == NULL) {                                                                            \
        void* found = next(#name);                                                                 \
        memcpy(&real, &found, sizeof real);                                                        \
    }

int rename(const char* from, const char* to) {
    REAL(int, rename, (const char*, const char*));
    return named(real(from, to), "rename", to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    REAL(int, renameat, (int, const char*, int, const char*));
    return named(real(fromDir, from, toDir, to), "rename", to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    REAL(int, renameat2, (int, const char*, int, const char*, unsigned int));
    return named(real(fromDir, from, toDir, to, flags), "rename", to);
}

int link(const char* from, const char* to) {
    REAL(int, link, (const char*, const char*));
    return named(real(from, to), "link", to);
}

int unlink(const char* path) {
    REAL(int, unlink, (const char*));
    const int result = real(path);
    if (result == 0 && inTheFolder(path)) {
        killWhenShown();
    }
    return result;
}

ssize_t read(int fd, void* buffer, size_t count) {
    REAL(ssize_t, read, (int, void*, size_t));
    if (readsTheFolder(fd)) {
        fprintf(stderr, "working_folder_watch: read at=%lld\n", nowMicros());
    }
    return real(fd, buffer, count);
}
