// The update manifest decoder: never crashes, and whatever it accepts names
// only addresses the program may open.
#include "service/UpdateManifest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Decoded under the built-in address's rule (HTTPS only), as the
    // program's own service does.
    const service::ServiceAddressRule rule;
    if (const auto manifest = service::decodeManifest(bytes, rule)) {
        if (!rule.allows(manifest->download) || (manifest->file && !rule.allows(*manifest->file)) ||
            (manifest->notes && !rule.allows(*manifest->notes)) ||
            bytes.size() > service::maximumManifestSize) {
            std::abort();
        }
    }
    return 0;
}
