// What the history bridge tells the views when the state moves.
#include "desktop/panel/HistoryBridge.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/design/HistoryFixture.h"

namespace tovo::desktop {
namespace {

using test::HistoryFixture;

struct BridgeSignals {
    explicit BridgeSignals(HistoryBridge& bridge)
        : week(&bridge, &HistoryBridge::weekChanged), grid(&bridge, &HistoryBridge::gridChanged),
          totals(&bridge, &HistoryBridge::totalsChanged),
          revision(&bridge, &HistoryBridge::revisionChanged) {}
    std::vector<int> counts() const {
        return {int(week.count()), int(grid.count()), int(totals.count()), int(revision.count())};
    }
    QSignalSpy week, grid, totals, revision;
};

TEST_F(HistoryFixture, BridgeSignalsOnlyWhatATickChanged) {
    // Today at 2:50, three minutes being where its shade leaves level 0.
    launchWith({{"2026-06-10", 170}});
    modelUnderTest->toggle();
    HistoryBridge bridge;
    bridge.setState(state());
    modelUnderTest->startTicking();
    BridgeSignals emitted(bridge);

    // An unchanged state: nothing.
    bridge.setState(state());
    EXPECT_EQ(emitted.counts(), (std::vector<int>{0, 0, 0, 0}));

    // Five seconds more: today's bar, but the minute shown and the grid's shade stay.
    system->loop.advance(Seconds{5});
    bridge.setState(state());
    EXPECT_EQ(emitted.counts(), (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ(bridge.weekTotal(), "0:02");

    // Into the next minute, and past three minutes: the totals' texts and the shade.
    system->loop.advance(Seconds{10});
    bridge.setState(state());
    EXPECT_EQ(emitted.counts(), (std::vector<int>{2, 1, 1, 2}));
    EXPECT_EQ(bridge.weekTotal(), "0:03");
    EXPECT_EQ(bridge.gridTotal(), "0:03");
}

}  // namespace
}  // namespace tovo::desktop
