#include "core/text/UTF8.h"

#include <cstdint>

#include <unicode/utf8.h>

namespace tovo {

std::string repairedUTF8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t length = bytes.size();
    std::string result;
    result.reserve(length);
    size_t index = 0;
    while (index < length) {
        const size_t start = index;
        UChar32 character = 0;
        // ICU's macro follows the Unicode rule of one replacement per maximal subpart.
        U8_NEXT_OR_FFFD(data, index, length, character);
        if (character == 0xfffd) {
            result.append(replacement);
        } else {
            result.append(bytes.substr(start, index - start));
        }
    }
    return result;
}

}  // namespace tovo
