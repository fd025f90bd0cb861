// For the preloaded watchers: the path of the file open as `fd`, into
// `target` (room for PATH_MAX), or 0 when there is none.
#pragma once

#include <stdio.h>
#include <unistd.h>

static int openFilePath(int fd, char* target, size_t room) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, room - 1);
    if (length <= 0) {
        return 0;
    }
    target[length] = '\0';
    return 1;
}
