#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/model/HistoryStore.h"
#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"
#include "support/FakeSystem.h"
#include "support/TemporaryFolder.h"

namespace tovo::test {

// A model on fake ports in virtual time, with its store in a temporary folder. Times are
// local times in Berlin, which has daylight-saving changes to cross.
class ModelTest : public ::testing::Test {
protected:
    static constexpr const char* zone = "Europe/Berlin";
    // 2026-06-10 is a Wednesday.
    static constexpr int year = 2026;

    static Date local(int month, int day, int hour = 0, int minute = 0, int second = 0) {
        return localDate(zone, year, month, day, hour, minute, second);
    }
    static Calendar berlin() { return Calendar(zone, "en_US_POSIX"); }
    static std::string dayKeyOf(Date date) { return berlin().dayKey(date); }

    // Weekdays 09:00 to 17:00 in force.
    static Preferences officeHours(int start = 540, int end = 1020) {
        Preferences prefs;
        prefs.scheduleEnabled = true;
        prefs.startMinutes = start;
        prefs.endMinutes = end;
        return prefs;
    }

    FakeSystem& systemAt(Date wallClock) {
        modelUnderTest.reset();
        system = std::make_unique<FakeSystem>(wallClock, zone);
        return *system;
    }
    void writeStore(const std::string& text) const {
        ASSERT_TRUE(storefile::writeAtomically(storePath, text));
    }
    void storePrefs(const Preferences& prefs) const { writeStore(encodeStore({}, prefs)); }
    TovoModel& createModel() {
        modelUnderTest = std::make_unique<TovoModel>(system->ports(), storePath);
        return *modelUnderTest;
    }
    // The model as it starts at wallClock with prefs in its store.
    TovoModel& launch(Date wallClock, const Preferences& prefs = {}) {
        systemAt(wallClock);
        storePrefs(prefs);
        return createModel();
    }

    nlohmann::json storedJSON() const {
        const auto read = storefile::read(storePath);
        if (!read.contents) return nullptr;
        return nlohmann::json::parse(*read.contents, nullptr, false);
    }
    History storedHistory() const {
        return decodeStore(storefile::read(storePath).contents.value_or(""))
            .history.value_or(History{});
    }

    // Only the boundary timer (or nothing at all) is armed.
    std::vector<VirtualLoop::PendingTimer> pendingTimers() const { return system->loop.pending(); }
    std::optional<Date> boundary() const {
        std::optional<Date> found;
        for (const auto& timer : system->loop.pending()) {
            if (timer.kind == VirtualLoop::PendingTimer::Kind::at) found = timer.due;
        }
        return found;
    }
    bool pulseArmed() const {
        for (const auto& timer : system->loop.pending()) {
            if (timer.kind == VirtualLoop::PendingTimer::Kind::repeating &&
                timer.interval == TovoModel::pulseInterval) {
                return true;
            }
        }
        return false;
    }

    TemporaryFolder folder;
    std::filesystem::path storePath = folder / "history.json";
    std::unique_ptr<FakeSystem> system;
    std::unique_ptr<TovoModel> modelUnderTest;  // declared last: goes before the fakes it uses
};

}  // namespace tovo::test
