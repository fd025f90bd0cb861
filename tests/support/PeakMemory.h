#pragma once

#include <QtGlobal>

#include <optional>

namespace testsupport {

// Starts the process's peak of resident memory afresh from what it holds now;
// false where the kernel does not let it.
bool resetPeakMemory();
// The peak of resident memory since the last reset (or the start), in bytes.
std::optional<qint64> peakMemory();
// The resident memory now, in bytes: what a peak is measured from, since a
// process that ran other cases (or runs under a sanitizer) holds much already.
std::optional<qint64> residentMemory();

} // namespace testsupport
