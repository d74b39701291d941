#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tovo {

// What the views write in the calendar's language beyond its weekday letters. Read once per
// locale and kept: the model ticks every second while the panel is open.
class LocaleTexts {
public:
    // The full weekday names, Sunday first; empty where the locale has none.
    static std::array<std::string, 7> weekdayNames(const std::string& localeId);
    // A local date (days since 1970-01-01) in the locale's short day form ("Wed 10 Jun").
    static std::string day(const std::string& localeId, int64_t civilDay);
};

}  // namespace tovo
