// Preloaded into the program by the quit tests: every read of the file named
// by VEXLIN_SLOW_READS (of every file in the folder it names, when it ends
// with "/") waits 50 ms first, as from a slow disk, so that the program is
// reliably still reading there when it is told to quit.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "open_file_path.h"

// TARGET: where the name of the file read is put.
static int isTheSlowFile(int fd, char* target, size_t size) {
    const char* slow = getenv("VEXLIN_SLOW_READS");
    if (slow == NULL || *slow == '\0') {
        return 0;
    }
    if (!openFilePath(fd, target, size)) {
        return 0;
    }
    const size_t named = strlen(slow);
    if (slow[named - 1] == '/') {
        return strncmp(target, slow, named) == 0 && strchr(target + named, '/') == NULL;
    }
    return strcmp(target, slow) == 0;
}

ssize_t read(int fd, void* buffer, size_t count) {
    static ssize_t (*real)(int, void*, size_t);
    if (real == NULL) {
        // POSIX lets dlsym's answer be a function's address.
        void* found = dlsym(RTLD_NEXT, "read");
        memcpy(&real, &found, sizeof real);
    }
    char target[4096];
    if (isTheSlowFile(fd, target, sizeof target)) {
        // Said on standard error (the program's log), for a test to wait on:
        // a file read in one go is open for a moment only, which a look at
        // the program's open files on a busy machine may miss.
        char line[4200];
        const int length = snprintf(line, sizeof line, "slow_reads: read %s\n", target);
        if (length > 0 && (size_t)length < sizeof line) {
            (void)!write(2, line, (size_t)length);
        }
        const struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    return real(fd, buffer, count);
}
