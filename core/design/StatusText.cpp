/*
 * Turns a ControlStatus into the sentences and tool tips shown to the user. The summary and the
 * tool tip share the holders text and, when keeping awake fails, the same state sentence, so they
 * agree on the reason. Each reads the system calendar and, when an end is set, the clock at the
 * time of the call, so the same status can give another text later.
 */
#include "core/design/StatusText.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "core/agents/AgentIntegration.h"
#include "core/design/StatusItemState.h"
#include "core/design/SwitchEndText.h"
#include "core/time/Calendar.h"

namespace tovo {

namespace {

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string result;
    for (const auto& text : texts) {
        // Adding the separator before each later text, not after each one, leaves none at the end.
        if (!result.empty()) result += separator;
        result += text;
    }
    return result;
}

// Whether Tovo is on, until when, and, when it is on but the machine is not held, why not.
std::string stateSentence(const ControlStatus& status, const Calendar& calendar) {
    if (!status.on) return "Tovo is off.";
    // A failure takes precedence over the end time: with both set, only the failure is told.
    if (!status.keepAwakeFailure) {
        if (!status.until) return "Tovo is on.";
        const auto now = std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
        return "Tovo is on " + untilText(*status.until, now, calendar) + " (" +
               timeLeftText(*status.until, now) + " left).";
    }
    std::string sentence =
        "Tovo is on, but cannot keep this computer awake: " + *status.keepAwakeFailure;
    // The failure text comes from outside and may already end in a full stop; this avoids a second
    // one.
    if (!sentence.ends_with('.')) sentence += '.';
    return sentence;
}

}  // namespace

std::optional<std::string> StatusText::holders(const std::vector<ControlStatus::Hold>& holds) {
    std::vector<std::string> names;
    for (const auto& hold : holds) {
        std::string name = AgentIntegration::displayName(hold.agent);
        // Duplicates are judged by display name, not by agent identifier, so two holds of one
        // agent name it once. The linear search keeps the order of first appearance.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    if (names.empty()) {
        return std::nullopt;
    }
    std::string text = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) {
        // Only the last name gets " and ". With three names, i = 1 adds ", " and i = 2 adds " and
        // ", giving "A, B and C".
        text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

std::string StatusText::summary(const ControlStatus& status) {
    const Calendar calendar = Calendar::system();
    std::string line = stateSentence(status, calendar);
    if (status.pausedForBattery) line += " Paused for low battery.";
    if (const auto names = holders(status.holds)) line += " Held by " + *names + ".";

    if (status.schedule.enabled) {
        const auto& names = calendar.shortWeekdaySymbols();
        std::vector<std::string> days;
        for (const int day : status.schedule.days) {
            // Day numbers index the symbols from 0. One outside the array is skipped, which also
            // keeps a negative number from becoming a huge index in the cast.
            if (day >= 0 && static_cast<size_t>(day) < names.size()) {
                days.push_back(names[static_cast<size_t>(day)]);
            }
        }
        line += " Scheduled " + status.schedule.start + "-" + status.schedule.end + " on " +
                joined(days, ", ") + ".";
    }
    return line;
}

std::string StatusText::keepAwakeCause(std::string_view failure) {
    const auto says = [failure](std::string_view words) {
        return failure.find(words) != std::string_view::npos;
    };
    // systemd-inhibit's own words for the cases a user can act on.
    if (says("Access denied") || says("authentication required"))
        return "The system's power manager (logind) refused to hold it awake.";
    if (says("Failed to connect to bus") || says("Failed to inhibit") || says("login1"))
        return "Tovo cannot reach the system's power manager (logind).";
    // Compared whole, unlike the others, so that a missing file named within some longer message
    // isn't taken for a missing tool.
    if (failure == "systemd-inhibit: No such file or directory")
        return "systemd-inhibit, which asks the system to stay awake, is not installed.";
    if (says("killed by signal")) return "The helper that holds it awake was stopped.";
    return "The helper that holds it awake stopped.";
}

std::string StatusText::toolTip(const ControlStatus& status) {
    // A failure replaces the whole tip, since naming holders would suggest that they keep the
    // machine awake.
    if (status.on && status.keepAwakeFailure) return stateSentence(status, Calendar::system());
    std::string tip = StatusItemState{status.on, holders(status.holds)}.toolTip();
    // The end is added only while Tovo is on, as in "Tovo is on for Codex until 18:00".
    if (status.on && status.until) {
        const auto now = std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
        tip += " " + untilText(*status.until, now, Calendar::system());
    }
    return tip;
}

}  // namespace tovo
