#pragma once

#include <optional>
#include <string>

#include "core/time/Date.h"

namespace tovo {

class Calendar;
class TovoModel;

// What the panel shows of the model, as plain values, and the texts it derives from them.
struct PanelState {
    bool isEnabled = false;
    bool pausedForBattery = false;
    bool pulseHasChannel = true;
    std::optional<std::string> holders{};
    double sessionElapsed = 0;
    double lastSessionDuration = 0;
    double allTimeTotal = 0;
    // The switch's end as the status line names it ("until 18:00"), while one is set.
    std::optional<std::string> until{};
    // Why a running session cannot keep the machine awake right now.
    std::optional<std::string> keepAwakeFailure{};
    bool operator==(const PanelState&) const = default;

    static PanelState of(const TovoModel& model, Date now, const Calendar& calendar);

    // The holders as every view names them: nobody while paused for the battery, since they
    // keep nothing awake then.
    [[nodiscard]] std::optional<std::string> shownHolders() const;
    // The stopwatch: the running session, else the last one.
    [[nodiscard]] std::string sessionTime() const;
    [[nodiscard]] std::string statusLine() const;
    // On, not paused, and the activity pulse has no channel on this desktop.
    [[nodiscard]] bool showsPulseNotice() const;
    // On, and nothing holds the machine awake right now.
    [[nodiscard]] bool keepAwakeFails() const;
    // Why, in the user's words; empty unless it fails.
    [[nodiscard]] std::string keepAwakeCause() const;
    // The keep-awake tool's own text; empty unless it fails.
    [[nodiscard]] std::string keepAwakeDetail() const;
};

}  // namespace tovo
