/*
 * Converts to ICU's Unicode string and back around the case mapping, so the result can differ in
 * length from the input.
 */
#include "core/design/MicroLabel.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tovo {

std::string MicroLabel::upperCased(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toUpper(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

}  // namespace tovo
