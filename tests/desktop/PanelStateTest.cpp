// What the panel reads of a real model on fake ports.
#include "core/model/ModelFixture.h"
#include "desktop/ModelBridge.h"

namespace tovo::test {
namespace {

using desktop::PanelState;

class PanelStateOfModel : public ModelTest {};

TEST_F(PanelStateOfModel, NamesTheSwitchEndAndForgetsItWhenTurnedOff) {
    launch(local(6, 10, 12, 0));
    ASSERT_EQ(modelUnderTest->turnOnUntil(local(6, 10, 18, 0)), std::nullopt);
    // A PanelState holds what was read at that moment, so the check after turning off reads a new
    // one.
    const PanelState on = PanelState::of(*modelUnderTest, system->loop.now(), berlin());
    EXPECT_TRUE(on.isEnabled);
    EXPECT_EQ(on.until, "until 18:00");

    modelUnderTest->turnOff();
    EXPECT_EQ(PanelState::of(*modelUnderTest, system->loop.now(), berlin()).until, std::nullopt);
}

// The first toggle turns the model on and the second off. The 90 seconds pass on the fixture's
// loop, between the two, and as this is the only session, its length and the total are equal.
TEST_F(PanelStateOfModel, CarriesTheLastSessionAndTheTotalAfterTurningOff) {
    launch(local(6, 10, 12, 0));
    modelUnderTest->toggle();
    system->loop.advance(std::chrono::seconds(90));
    modelUnderTest->toggle();
    const PanelState off = PanelState::of(*modelUnderTest, system->loop.now(), berlin());
    EXPECT_FALSE(off.isEnabled);
    EXPECT_DOUBLE_EQ(off.lastSessionDuration, 90);
    EXPECT_DOUBLE_EQ(off.allTimeTotal, 90);
}

}  // namespace
}  // namespace tovo::test
