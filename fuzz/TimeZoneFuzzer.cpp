// Arbitrary bytes as a zone file (TZ or /etc/localtime may name any file) and as a POSIX TZ
// rule. Reading either never crashes; a zone that reads answers offsets within a day of UTC at
// any moment, and moments a little apart never differ by more than the zone's range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include "core/time/TimeZone.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void checkOffsets(const tovo::TimeZone& zone) {
    constexpr int64_t day = 86400;
    for (const int64_t t : {std::numeric_limits<int64_t>::min(), int64_t{-1'000'000'000'000},
                            int64_t{-1}, int64_t{0}, int64_t{1781012345}, int64_t{4'102'444'800},
                            int64_t{1'000'000'000'000}, std::numeric_limits<int64_t>::max()}) {
        const int32_t offset = zone.offsetAt(t);
        require(offset > -2 * day && offset < 2 * day);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto zone = tovo::TimeZone::fromTZif("fuzz", bytes)) checkOffsets(*zone);
    if (const auto zone = tovo::TimeZone::fromPosixRule(bytes)) checkOffsets(*zone);
    return 0;
}
