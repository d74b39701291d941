#include "core/model/BatteryReading.h"
#include "core/model/TovoModel.h"

namespace tovo {

void TovoModel::checkBattery() {
    if (!prefs_.pauseOnLowBattery) return;
    // An idle model is not paused.
    if (!isEnabled_ && !pausedForBattery_) return;
    const auto reading = batteryReading(ports_.power.sources());
    if (reading && reading->isLow()) {
        if (isEnabled_) {
            endSession();
            setPausedForBattery(true);
        }
        return;
    }
    if (!pausedForBattery_) return;
    setPausedForBattery(false);
    // Only the schedule and the holds start a session again, not the user's earlier switch.
    applySchedule();
    holdsChanged();
}

void TovoModel::setLaunchAtLogin(bool on) {
    auto& service = ports_.loginItems;
    if (const auto error = on ? service.registerItem() : service.unregisterItem()) {
        ports_.log.write(std::string("tovo: failed to ") + (on ? "register" : "unregister") +
                         " the login item: " + *error);
    }
    refreshLoginItem();
}

void TovoModel::refreshLoginItem() {
    const LoginItem item(ports_.loginItems.status());
    if (item == loginItem_) return;
    loginItem_ = item;
    notify(ModelProperty::loginItem);
}

void TovoModel::systemWillSleep() {
    accrue(ports_.loop.now());
    save();
    // Time asleep is never counted: accounting resumes from the wake.
    mark_.reset();
}

void TovoModel::systemDidWake() {
    // Time counts only while the keep-awake child holds the machine.
    if (isEnabled_ && keepAwakeProcess_) mark_ = ports_.loop.now();
    applySchedule();
}

}  // namespace tovo
