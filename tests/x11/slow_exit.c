// Preloaded into the program by the quit tests: its exit lingers for eight
// seconds after the libraries' own exit handlers (OpenSSL's clean-up among
// them) have run, so that a thread left running past main() meets what they
// tore down instead of being ended with the process first. Longer than the
// slowed reading of slow_reads.c takes, so that a load left running gets to
// what follows its reading.
#include <stdlib.h>
#include <unistd.h>

static void linger(void) {
    sleep(8);
}

// Registered before any library of the program is first used: exit handlers
// run in the reverse order, so this one comes after theirs.
__attribute__((constructor)) static void registerLinger(void) {
    atexit(linger);
}
