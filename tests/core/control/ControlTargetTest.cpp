/*
 * Sends requests through ControlTarget::respond to a recording subclass and checks both the
 * operation that was called and the reply. The overrides log into calls and move the on switch,
 * which controlStatus then reports, so a reply shows whether the status was read before or after
 * the action. With a refusal set, the reply must be that error instead of a status.
 */
#include "core/control/ControlTarget.h"

#include <gtest/gtest.h>

namespace tovo {
namespace {

// Records the operations it is asked for and reports a status that shows them.
class RecordingTarget : public ControlTarget {
public:
    std::vector<std::string> calls;
    // When set, the operations that can refuse return it; when empty, they succeed.
    std::optional<ControlError> refusal;
    bool on = false;

    ControlStatus controlStatus() const override {
        ControlStatus status;
        status.on = on;
        return status;
    }
    void turnOn() override {
        calls.push_back("turnOn");
        on = true;
    }
    std::optional<ControlError> turnOnUntil(Date end) override {
        calls.push_back("turnOnUntil " + std::to_string(secondsSince1970(end)));
        // A refused request leaves the switch as it was.
        if (!refusal) on = true;
        return refusal;
    }
    void turnOff() override {
        calls.push_back("turnOff");
        on = false;
    }
    std::optional<ControlError> changeSchedule(const ScheduleChange&) override {
        calls.push_back("changeSchedule");
        return refusal;
    }
    std::optional<ControlError> takeHold(std::string id, std::string agent, int32_t pid) override {
        calls.push_back("takeHold " + id + " " + agent + " " + std::to_string(pid));
        return refusal;
    }
    void releaseHold(const std::string& id) override { calls.push_back("releaseHold " + id); }
};

TEST(ControlTarget, RespondsWithTheStatusReadAfterTheAction) {
    RecordingTarget target;
    auto response = target.respond(ControlRequest::turnOn());
    ASSERT_TRUE(std::holds_alternative<ControlStatus>(response.result));
    EXPECT_TRUE(std::get<ControlStatus>(response.result).on);

    response = target.respond(ControlRequest::turnOn(dateFromSecondsSince1970(1781020800)));
    EXPECT_TRUE(std::get<ControlStatus>(response.result).on);
    target.respond(ControlRequest::hold("pi:1", "pi", 77));
    target.respond(ControlRequest::release("nobody"));
    target.respond(ControlRequest::status());
    // The switch is still on from the requests above, so a false can only come from a status read
    // after turnOff ran.
    response = target.respond(ControlRequest::turnOff());
    EXPECT_FALSE(std::get<ControlStatus>(response.result).on);
    // The status request leaves no entry, since controlStatus does not record itself.
    // std::to_string writes a double with six decimals, hence the zeros.
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"turnOn", "turnOnUntil 1781020800.000000",
                                        "takeHold pi:1 pi 77", "releaseHold nobody", "turnOff"}));
}

TEST(ControlTarget, PassesRefusalsOnAsFailures) {
    RecordingTarget target;
    target.refusal = ControlError::invalid("process 9 is not running");
    // One request for each operation that can return an error.
    for (const auto& request :
         {ControlRequest::hold("a", "pi", 9), ControlRequest::setSchedule({.startMinutes = 1}),
          ControlRequest::turnOn(dateFromSecondsSince1970(1))}) {
        EXPECT_EQ(target.respond(request).result,
                  (std::variant<ControlStatus, ControlError>{*target.refusal}));
    }
}

}  // namespace
}  // namespace tovo
