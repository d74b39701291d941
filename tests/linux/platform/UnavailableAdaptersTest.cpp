/*
 * Puts each Unavailable adapter through its calls twice and checks that it has nothing to report
 * and writes exactly one line to the log it was built on. A table pairs the expected line with a
 * function that builds the adapter on a given log and uses it. One loop runs each row against a
 * fresh log, so the count of one holds per adapter.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/UnavailableActivityPulse.h"
#include "platform/linux/UnavailableLoginItemService.h"
#include "platform/linux/UnavailablePowerSources.h"
#include "platform/linux/UnavailableSystemEvents.h"

namespace tovo {
namespace {

struct RecordingLog : SystemLog {
    std::vector<std::string> lines;
    // Stores a copy, since a string_view does not keep the text it points to alive.
    void write(std::string_view line) override { lines.emplace_back(line); }
};

TEST(UnavailableAdapters, ReportNothingAndSaySoOnceInTheLog) {
    struct Case {
        std::string line;
        // Uses the adapter in every way, checking what it reports.
        std::function<void(SystemLog&)> useTwice;
    };
    const std::vector<Case> cases = {
        {"tovo: power sources not available yet",
         [](SystemLog& log) {
             UnavailablePowerSources power(log);
             // The second round is what proves the "once": an adapter that logged on each call
             // would leave a second line.
             for (int round = 0; round < 2; ++round) {
                 EXPECT_TRUE(power.sources().empty());
                 EXPECT_FALSE(power.subscribe([] {}));
                 power.setInterested(true);
             }
         }},
        {"tovo: activity pulse not available yet",
         [](SystemLog& log) {
             UnavailableActivityPulse pulse(log);
             for (int round = 0; round < 2; ++round) {
                 pulse.post();
                 EXPECT_FALSE(pulse.isTrusted(true));
             }
         }},
        {"tovo: login item not available yet",
         [](SystemLog& log) {
             UnavailableLoginItemService loginItems(log);
             for (int round = 0; round < 2; ++round) {
                 EXPECT_EQ(loginItems.status(), LoginItemService::Status::notRegistered);
                 EXPECT_EQ(loginItems.registerItem(), "not available yet");
                 EXPECT_EQ(loginItems.unregisterItem(), "not available yet");
             }
         }},
        {"tovo: sleep, wake and clock change events not available yet",
         [](SystemLog& log) {
             UnavailableSystemEvents events(log);
             for (int round = 0; round < 2; ++round) {
                 EXPECT_FALSE(events.subscribe({[] {}, [] {}, [] {}}));
             }
         }},
    };
    for (const auto& [line, useTwice] : cases) {
        RecordingLog log;
        useTwice(log);
        // Comparing the whole vector catches a missing line, a different text and a repeat alike.
        EXPECT_EQ(log.lines, std::vector<std::string>{line});
    }
}

}  // namespace
}  // namespace tovo
