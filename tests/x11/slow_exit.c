// Preloaded into the program by the quit tests: its exit lingers for eight
// seconds after the libraries' own exit handlers (OpenSSL's clean-up among
// them) have run, so that a thread left running past main() meets what they
// tore down instead of being ended with the process first. Longer than the
// slowed reading of slow_reads.c takes, so that a load left running gets to
// what follows its reading.
//
// A thread that works on while the exit lingers is a fault even where it
// happens not to crash: the process's CPU time over the linger is measured,
// and more than a quarter of a second of it ends the process with status 70
// (the main thread sleeps, idle threads wait without spinning). The CPU time
// the process had when main() returned is printed to standard error.
#define _GNU_SOURCE
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double cpuSeconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

// "slow_exit: threads left: NAME,NAME" for every thread but the one exiting.
static void listThreads(void) {
    char line[4096] = "";
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == NULL) {
        return;
    }
    const struct dirent* task;
    while ((task = readdir(tasks)) != NULL) {
        if (task->d_name[0] == '.' || atoi(task->d_name) == (int)gettid()) {
            continue;
        }
        char path[300];
        char name[32] = "";
        snprintf(path, sizeof path, "/proc/self/task/%s/comm", task->d_name);
        FILE* comm = fopen(path, "r");
        if (comm != NULL) {
            if (fgets(name, sizeof name, comm) != NULL) {
                name[strcspn(name, "\n")] = '\0';
            }
            fclose(comm);
        }
        if (strlen(line) + strlen(name) + 2 < sizeof line) {
            strcat(line, line[0] != '\0' ? "," : "");
            strcat(line, name);
        }
    }
    closedir(tasks);
    fprintf(stderr, "slow_exit: threads left: %s\n", line);
}

static void linger(void) {
    const double before = cpuSeconds();
    // For a test that compares it with the time the process had when it was
    // told to quit.
    fprintf(stderr, "slow_exit: main() returned after %.2f s of CPU time\n", before);
    listThreads();
    sleep(8);
    const double spent = cpuSeconds() - before;
    if (spent > 0.25) {
        fprintf(stderr, "slow_exit: threads worked %.2f s of CPU time after main() returned\n",
                spent);
        _exit(70);
    }
}

// Registered before any library of the program is first used: exit handlers
// run in the reverse order, so this one comes after theirs.
__attribute__((constructor)) static void registerLinger(void) {
    atexit(linger);
}
