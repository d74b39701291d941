// Weekday names come from ICU's locale data. They live apart from the rest of the calendar so
// that a program that never names a weekday (the headless application) does not load ICU.
#include <map>
#include <memory>
#include <mutex>

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/time/Calendar.h"

namespace tovo {

namespace {

struct WeekdayNames {
    std::array<std::string, 7> narrow;
    std::array<std::string, 7> abbreviated;
    std::array<std::string, 7> wide;
};

std::array<std::string, 7> weekdayNamesOf(const icu::DateFormatSymbols& symbols,
                                          icu::DateFormatSymbols::DtWidthType width) {
    std::array<std::string, 7> out;
    int32_t count = 0;
    const icu::UnicodeString* names =
        symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, width);
    // ICU indexes them by UCAL_SUNDAY (1) ... UCAL_SATURDAY (7); index 0 is empty.
    for (int i = 0; i < 7 && names != nullptr && i + 1 < count; ++i) {
        names[i + 1].toUTF8String(out[static_cast<size_t>(i)]);
    }
    return out;
}

// Read once per locale and kept for the life of the process, so references stay valid.
const WeekdayNames& weekdayNames(const std::string& localeId) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const WeekdayNames>> cache;
    const std::lock_guard lock(mutex);
    auto& names = cache[localeId];
    if (!names) {
        auto read = std::make_unique<WeekdayNames>();
        UErrorCode status = U_ZERO_ERROR;
        const icu::DateFormatSymbols symbols(icu::Locale(localeId.c_str()), "gregorian", status);
        if (U_SUCCESS(status)) {
            read->narrow = weekdayNamesOf(symbols, icu::DateFormatSymbols::NARROW);
            read->abbreviated = weekdayNamesOf(symbols, icu::DateFormatSymbols::ABBREVIATED);
            read->wide = weekdayNamesOf(symbols, icu::DateFormatSymbols::WIDE);
        }
        names = std::move(read);
    }
    return *names;
}

}  // namespace

const std::array<std::string, 7>& Calendar::veryShortWeekdaySymbols() const {
    return weekdayNames(localeId()).narrow;
}

const std::array<std::string, 7>& Calendar::shortWeekdaySymbols() const {
    return weekdayNames(localeId()).abbreviated;
}

const std::array<std::string, 7>& Calendar::weekdaySymbols() const {
    return weekdayNames(localeId()).wide;
}

}  // namespace tovo
