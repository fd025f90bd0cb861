#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

// For the life of the object the calling thread obeys files' permissions as
// any user does: root's overrides (reading, writing and searching what its
// mode forbids) are taken from the thread's effective capabilities and given
// back at the end. Without them (not root) nothing changes. Threads of their
// own keep theirs.
class OwnPermissions {
public:
    OwnPermissions() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~OwnPermissions() {
        if (changed_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    OwnPermissions(const OwnPermissions&) = delete;
    OwnPermissions& operator=(const OwnPermissions&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

} // namespace testsupport
