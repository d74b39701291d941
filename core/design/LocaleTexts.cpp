#include "core/design/LocaleTexts.h"

#include <map>
#include <memory>
#include <mutex>

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace tovo {

namespace {

struct Texts {
    std::array<std::string, 7> weekdayNames;  // Sunday first
    std::unique_ptr<icu::DateFormat> dayFormat;
};

std::unique_ptr<Texts> read(const std::string& localeId) {
    auto texts = std::make_unique<Texts>();
    const icu::Locale locale(localeId.c_str());
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, "gregorian", status);
    if (U_SUCCESS(status)) {
        int32_t count = 0;
        const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT,
                                                              icu::DateFormatSymbols::WIDE);
        // ICU indexes them from UCAL_SUNDAY (1); index 0 is empty.
        for (int i = 0; i < 7 && names != nullptr && i + 1 < count; ++i) {
            names[i + 1].toUTF8String(texts->weekdayNames[static_cast<size_t>(i)]);
        }
    }
    status = U_ZERO_ERROR;
    texts->dayFormat.reset(icu::DateFormat::createInstanceForSkeleton(
        icu::UnicodeString::fromUTF8("EEEdMMM"), locale, status));
    if (U_FAILURE(status)) {
        texts->dayFormat.reset();
    } else {
        // Days are handed over as noon UTC of their local date, so the calendar's zone,
        // which may be a POSIX rule ICU does not know, never reaches ICU.
        texts->dayFormat->setTimeZone(*icu::TimeZone::getGMT());
    }
    return texts;
}

// Formatting mutates ICU's formatter, so the lock is held through it.
template <typename Use> auto withTexts(const std::string& localeId, Use use) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Texts>> cache;
    const std::lock_guard lock(mutex);
    auto& texts = cache[localeId];
    if (!texts) texts = read(localeId);
    return use(*texts);
}

}  // namespace

std::array<std::string, 7> LocaleTexts::weekdayNames(const std::string& localeId) {
    return withTexts(localeId, [](const Texts& texts) { return texts.weekdayNames; });
}

std::string LocaleTexts::day(const std::string& localeId, int64_t civilDay) {
    const double noon = static_cast<double>(civilDay) * 86400e3 + 12 * 3600e3;
    return withTexts(localeId, [&](Texts& texts) {
        std::string out;
        if (texts.dayFormat) {
            icu::UnicodeString formatted;
            texts.dayFormat->format(noon, formatted);
            formatted.toUTF8String(out);
        }
        return out;
    });
}

}  // namespace tovo
