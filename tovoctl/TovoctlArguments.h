#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/control/ScheduleChange.h"

namespace tovo {

// A command line of the terminal tool that does what the tray and the panel do, for machines
// that have neither.
struct TovoctlArguments {
    enum class Verb { none, status, on, off, schedule, run, agents, connect, disconnect, watch };

    Verb verb = Verb::none;
    // Asks for the help of `verb`, or of the whole tool when there is none.
    bool help = false;
    bool json = false;
    // schedule: only what the options name changes
    ScheduleChange schedule;
    // on: an end, as a duration or as a time of day in minutes after midnight
    std::optional<double> forSeconds;
    std::optional<int> untilMinutes;
    // run: the program and its arguments
    std::vector<std::string> command;
    // connect, disconnect: the agent as the user wrote it
    std::string agent;
    // watch: the process
    int32_t pid = 0;

    bool operator==(const TovoctlArguments&) const = default;

    struct UsageError {
        std::string message;
        Verb verb = Verb::none;  // whose help to point at
        bool operator==(const UsageError&) const = default;
    };

    // "status", "on" and so on; empty for Verb::none.
    static std::string verbName(Verb verb);

    // The arguments after the program name.
    static std::variant<TovoctlArguments, UsageError> parse(const std::vector<std::string>& args);
};

// The help text of a verb, or of the whole tool for Verb::none; ends with a line feed.
std::string tovoctlHelp(TovoctlArguments::Verb verb);

// Weekdays, 0 = Sunday: numbers 0 to 6 or day names, comma-separated, and ranges such as 1-5 or
// mon-fri (a range that runs past Saturday goes on from Sunday). Ascending, without repeats.
std::optional<std::vector<int>> parseWeekdays(std::string_view list);

// A duration such as 90m, 1h30m, 2h or 45s: hours, minutes and seconds in that order, each at
// most once, in seconds; nothing for no time at all.
std::optional<double> parseDuration(std::string_view text);

}  // namespace tovo
