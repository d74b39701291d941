#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovo {

// A time zone's offsets from UTC over time, read from the system's zoneinfo files (TZif, as the C
// library reads them) or from a POSIX TZ rule. Answers one question: the offset at a moment.
// A plain value; copies share immutable data and may be used from any thread.
class TimeZone {
public:
    // An IANA zone ("Europe/Berlin", "UTC") from the zoneinfo folder. UTC and GMT are known
    // even without the folder. Nothing for an unknown zone, an id that is not a plain relative
    // name below the folder, or a file that is not valid TZif.
    static std::optional<TimeZone> named(std::string_view id);
    // A zone from the bytes of a TZif file, called `id`.
    static std::optional<TimeZone> fromTZif(std::string_view id, std::string_view bytes);
    // A zone from a TZif file anywhere, called by its path. Nothing for what is not a regular
    // file of a zone file's size.
    static std::optional<TimeZone> fromFile(const std::string& path);
    // A POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3" or "<+0530>-5:30", named after the
    // rule. Without transition rules the US rule "M3.2.0,M11.1.0" applies, as in POSIX's
    // example. Nothing when the text is not such a rule.
    static std::optional<TimeZone> fromPosixRule(std::string_view rule);
    static TimeZone utc();

    [[nodiscard]] const std::string& id() const;
    // Seconds east of UTC in effect at a moment (standard offset plus daylight saving).
    [[nodiscard]] int32_t offsetAt(int64_t secondsSince1970) const;

    struct Data;

private:
    explicit TimeZone(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    std::shared_ptr<const Data> data_;
};

}  // namespace tovo
