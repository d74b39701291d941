/*
 * Checks how the model reacts to the system around it: the login item service, the pulse, sleep
 * and wake, and its own subscribers. A test gets a model from launch() at a chosen local time,
 * changes the fakes held by system, then reads back the model or the fakes. Tests move time
 * themselves through loop.advance() and sleep(), so timer results can be checked to the second. A
 * new status set on a fake reaches the model at its next refresh, not at once.
 */
#include "ModelFixture.h"

namespace tovo::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using Status = LoginItemService::Status;

TEST(LoginItem, MirrorsTheServiceStatus) {
    const std::tuple<Status, LoginItem, bool> cases[] = {
        {Status::notRegistered, LoginItem::off, false},
        {Status::notFound, LoginItem::off, false},
        {Status::enabled, LoginItem::on, true},
        {Status::requiresApproval, LoginItem::needsApproval, true},
    };
    // Waiting for approval also reads as on, so isOn() alone can't tell needsApproval from on.
    for (const auto& [status, item, isOn] : cases) {
        EXPECT_EQ(LoginItem(status), item);
        EXPECT_EQ(LoginItem(status).isOn(), isOn);
    }
}

class ModelSystem : public ModelTest {};

TEST_F(ModelSystem, TheLoginSwitchRegistersAndShowsWhatTheSystemReports) {
    auto& model = launch(local(6, 10, 12, 0));
    system->loginItems.setStatus(Status::enabled);
    EXPECT_EQ(model.loginItem(), LoginItem::off);  // not asked at creation

    system->loginItems.setStatus(Status::notRegistered);
    // The status changes as a result of registering, so needsApproval below proves that the model
    // reads the service again after the call instead of assuming on.
    system->loginItems.setStatusAfterRegistering(Status::requiresApproval);
    model.setLaunchAtLogin(true);
    EXPECT_EQ(model.loginItem(), LoginItem::needsApproval);
    EXPECT_TRUE(model.loginItem().isOn());

    model.setLaunchAtLogin(false);
    EXPECT_EQ(model.loginItem(), LoginItem::off);
    EXPECT_TRUE(system->log.lines().empty());
}

TEST_F(ModelSystem, LoginItemFailuresAreLoggedAndTheStateStillRefreshed) {
    auto& model = launch(local(6, 10, 12, 0));
    system->loginItems.failRegistering("no autostart folder");
    system->loginItems.failUnregistering("permission denied");
    // Registering fails here, yet the model goes from off to on, which can come only from
    // rereading the status after the failure.
    system->loginItems.setStatus(Status::enabled);
    model.setLaunchAtLogin(true);
    EXPECT_EQ(model.loginItem(), LoginItem::on);
    model.setLaunchAtLogin(false);
    EXPECT_EQ(
        system->log.lines(),
        (std::vector<std::string>{"tovo: failed to register the login item: no autostart folder",
                                  "tovo: failed to unregister the login item: permission denied"}));
}

TEST_F(ModelSystem, OpeningThePanelLooksAgainForThePulseChannelAndTheLoginItem) {
    auto& model = launch(local(6, 10, 12, 0));
    system->loginItems.setStatus(Status::enabled);
    system->pulse.setHasChannel(false);
    // Ticking refreshes the login item at once, and a tick one second later picks up the channel
    // that has appeared meanwhile.
    model.startTicking();
    EXPECT_EQ(model.loginItem(), LoginItem::on);
    EXPECT_FALSE(model.pulseHasChannel());
    system->pulse.setHasChannel(true);
    system->loop.advance(std::chrono::seconds(1));
    EXPECT_TRUE(model.pulseHasChannel());
}

TEST_F(ModelSystem, WakingReevaluatesTheWindow) {
    struct Case {
        const char* name;
        Date sleepAt;
        bool onBefore;
        bool onAfter;
    };
    const Case cases[] = {
        {"the window ended during sleep", local(6, 10, 16, 0), true, false},
        {"the window started during sleep", local(6, 10, 6, 0), false, true},
    };
    for (const auto& c : cases) {
        auto& model = launch(c.sleepAt, officeHours());
        ASSERT_EQ(model.isEnabled(), c.onBefore) << c.name;
        // Four hours asleep take 16:00 to 20:00, past the window's end, and 06:00 to 10:00, inside
        // it.
        system->sleep(hours(4));
        EXPECT_EQ(model.isEnabled(), c.onAfter) << c.name;
    }
}

TEST_F(ModelSystem, ThePulseMinuteDoesNotRunOnDuringSleep) {
    auto& model = launch(local(6, 10, 12, 0));
    model.toggle();
    system->loop.advance(std::chrono::seconds(90));
    ASSERT_EQ(system->pulse.posts(), 2);
    // Sleep begins 30 seconds before the third post is due. Those 30 seconds must still pass
    // awake, so 29 are not enough and one more is.
    system->sleep(hours(1));
    system->loop.advance(std::chrono::seconds(29));
    EXPECT_EQ(system->pulse.posts(), 2);
    system->loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(system->pulse.posts(), 3);
    model.toggle();
    // The session counts awake time: 90 + 29 + 1 = 120 seconds, without the hour asleep.
    EXPECT_DOUBLE_EQ(model.history().lastSessionDuration.count(), 120);
}

TEST_F(ModelSystem, SubscribersHearOfEachRealChange) {
    auto& model = launch(local(6, 10, 12, 0));
    std::vector<ModelProperty> notices;
    auto subscription = model.subscribe([&](ModelProperty p) { notices.push_back(p); });

    model.toggle();
    EXPECT_EQ(notices,
              (std::vector<ModelProperty>{ModelProperty::history, ModelProperty::isEnabled}));
    notices.clear();
    system->loop.advance(minutes(1));
    model.toggle();
    EXPECT_EQ(notices,
              (std::vector<ModelProperty>{ModelProperty::history, ModelProperty::sessionElapsed,
                                          ModelProperty::isEnabled, ModelProperty::history}));
    notices.clear();
    // The model is already off and the preferences are its own, so neither call changes anything
    // and no notice may follow.
    model.turnOff();
    model.setPrefs(model.prefs());
    EXPECT_TRUE(notices.empty());

    subscription.reset();
    model.toggle();
    EXPECT_TRUE(notices.empty());
}

TEST_F(ModelSystem, ASubscriberMayCancelItselfWhileBeingTold) {
    auto& model = launch(local(6, 10, 12, 0));
    int calls = 0;
    // Declared before the lambda that captures it by reference, since the callback resets it.
    // Toggling on sends two notices, as the test above shows, so a count of one proves the second
    // is withheld after cancelling.
    Registration subscription;
    subscription = model.subscribe([&](ModelProperty) {
        ++calls;
        subscription.reset();
    });
    model.toggle();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tovo::test
