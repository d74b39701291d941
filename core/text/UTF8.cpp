/*
 * Checks the bytes first and rebuilds them only when some are ill-formed.
 */
#include "core/text/UTF8.h"

namespace tovo {

std::string repairedUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    appendRepairedUTF8(out, bytes);
    return out;
}

}  // namespace tovo
