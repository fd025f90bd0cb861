#pragma once

namespace platform {

// Keeps the memory this process touches from now on in ordinary pages while
// at least one of these lives (the kernel's switch is per process; the state
// from before the first comes back after the last).
//
// A video encoder asks the kernel for huge pages (madvise) on its frame
// buffers, close to a gigabyte at 3840×2160, and the kernel makes each one at
// its first touch: compacted, zeroed, and on a virtual machine backed by the
// host bit by bit. That took 4 to 5 s of system time in the first seconds of a
// 4K recording while its pictures waited; in ordinary pages the same buffers
// cost half a second. Held only while encoding, so that the programs this one
// starts (a mail client, a file manager) do not inherit the switch.
class HugePagesOff {
public:
    HugePagesOff();
    ~HugePagesOff();
    HugePagesOff(const HugePagesOff&) = delete;
    HugePagesOff& operator=(const HugePagesOff&) = delete;
};

} // namespace platform
