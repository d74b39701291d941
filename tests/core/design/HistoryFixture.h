#pragma once

#include <map>
#include <string>

#include "core/design/HistoryState.h"
#include "core/model/ModelFixture.h"

namespace tovo::test {

// A model on fake ports whose store holds a recorded history, and the history state the
// panel reads from it. Wednesday 10 June 2026 at 15:00 in Berlin is "now" unless a test says
// otherwise; the locale is en_GB, whose weeks start on Monday.
class HistoryFixture : public ModelTest {
protected:
    static constexpr const char* locale = "en_GB";
    static Date wednesday() { return local(6, 10, 15); }

    // Launches the model with these seconds per local day ("yyyy-MM-dd").
    TovoModel& launchWith(const std::map<std::string, double>& days, Date now = wednesday(),
                          double carried = 0, int64_t sessions = 0,
                          const std::string& localeId = locale) {
        systemAt(now);
        system->loop.setLocale(localeId);
        History history;
        for (const auto& [key, seconds] : days)
            history.totals[key] = Seconds{seconds};
        history.carried = Seconds{carried};
        history.sessionCount = sessions;
        writeStore(encodeStore(history, Preferences{}));
        return createModel();
    }
    HistoryState state() const {
        return HistoryState::of(*modelUnderTest, system->loop.calendar(), system->loop.now());
    }
};

}  // namespace tovo::test
