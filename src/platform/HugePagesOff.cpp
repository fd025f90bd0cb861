#include "platform/HugePagesOff.h"

#include <mutex>

#include <sys/prctl.h>

namespace platform {

namespace {

std::mutex holdersMutex;
int holders = 0;
// Whether huge pages were already off before the first holder (a parent
// process turned them off): then they stay off.
bool offBefore = false;

} // namespace

HugePagesOff::HugePagesOff() {
    std::lock_guard lock(holdersMutex);
    if (holders++ == 0) {
        offBefore = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1;
        // A kernel without the switch records as before.
        prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    }
}

HugePagesOff::~HugePagesOff() {
    std::lock_guard lock(holdersMutex);
    if (--holders == 0 && !offBefore) {
        prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    }
}

} // namespace platform
