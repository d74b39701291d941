/*
 * Signals user activity through XTest, or through the desktop's screen saver service when XTest
 * fails. post() sends a pulse, and hasChannel() tells whether either way works. Both feed
 * screenSaverWorks_, which stays unset until a first answer, since asking the service means
 * calling SimulateUserActivity itself. Answers pass through learned(), and the first failure is
 * logged.
 */
#include "platform/linux/LinuxActivityPulse.h"

#include <utility>

namespace tovo {
namespace {

constexpr const char* service = "org.freedesktop.ScreenSaver";
constexpr const char* path = "/org/freedesktop/ScreenSaver";

}  // namespace

LinuxActivityPulse::LinuxActivityPulse(std::unique_ptr<XTestChannel> xtest,
                                       std::string xtestAbsence, BusConnection* sessionBus,
                                       SystemLog& log)
    : xtest_(std::move(xtest)), xtestAbsence_(std::move(xtestAbsence)), sessionBus_(sessionBus),
      log_(log) {}

void LinuxActivityPulse::post() {
    if (xtest_ != nullptr && xtest_->pressShift()) return;
    // Set before the fallback, so that a notice written from there gives this reason.
    if (xtest_ != nullptr && !xtest_->isConnected()) xtestAbsence_ = "lost the X display";
    simulateUserActivity();
}

bool LinuxActivityPulse::hasChannel() {
    if (xtestWorks()) return true;
    if (sessionBus_ == nullptr) {
        noteAbsence();
        return false;
    }
    if (!screenSaverWorks_) {
        // The first question is answered at once: the model shows it from the start.
        auto call = sessionBus_->newCall(service, path, service, "SimulateUserActivity");
        // Blocks the caller for up to the probe time-out, but only while no answer is known.
        auto outcome = sessionBus_->call(call, probeTimeoutMicroseconds);
        if (auto* reply = std::get_if<BusMessage>(&outcome)) {
            learned(reply->get());
        } else {
            screenSaverWorks_ = false;
            screenSaverAbsence_ = std::get<std::string>(outcome);
            noteAbsence();
        }
    } else if (!*screenSaverWorks_) {
        // Later ones ask again in the background, so a desktop service that starts after Tovo
        // is found by the next question.
        simulateUserActivity();
    }
    // The last known answer: a background question started above usually shows its result only in
    // a later call.
    return screenSaverWorks_.value_or(false);
}

void LinuxActivityPulse::simulateUserActivity() {
    if (sessionBus_ == nullptr) {
        noteAbsence();
        return;
    }
    // One call at a time: a pulse that comes while another awaits its reply is dropped.
    if (pendingProbe_) return;
    auto call = sessionBus_->newCall(service, path, service, "SimulateUserActivity");
    pendingProbe_ = sessionBus_->callAsync(call, [this](sd_bus_message* reply) {
        // Empties the member so that the next pulse can be sent, yet keeps the call's handle alive
        // until this callback ends.
        auto done = std::move(pendingProbe_);
        learned(reply);
    });
}

void LinuxActivityPulse::learned(sd_bus_message* reply) {
    const sd_bus_error* error = reply != nullptr ? sd_bus_message_get_error(reply) : nullptr;
    // No reply at all counts as a failure, just like an error reply.
    screenSaverWorks_ = reply != nullptr && error == nullptr;
    if (*screenSaverWorks_) return;
    screenSaverAbsence_ = busErrorText(error, -ENOTCONN);
    noteAbsence();
}

void LinuxActivityPulse::noteAbsence() {
    // Logged once per object, with the reasons known at that moment; later failures only update
    // the stored texts.
    if (std::exchange(absenceLogged_, true)) return;
    log_.write("tovo: no channel for the activity pulse: " + xtestAbsence_ +
               "; org.freedesktop.ScreenSaver: " + screenSaverAbsence_);
}

}  // namespace tovo
