/*
 * Asks the desktop's screen saver service to hold the display on and gives each hold back by the
 * cookie the service returned. Requests are asynchronous, so inhibit files an entry under an id of
 * its own and replied adds the cookie later. A release may come before or after that reply, and
 * both orders end in one UnInhibit. The destructor waits a short while for open replies, returns
 * the cookies it has and flushes the bus.
 */
#include "platform/linux/ScreenSaverInhibitor.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tovo {
namespace {

constexpr const char* service = "org.freedesktop.ScreenSaver";
constexpr const char* path = "/org/freedesktop/ScreenSaver";
// One limit for the whole wait, however many cookies are open.
constexpr std::chrono::milliseconds awaitCookiesAtMost{500};

}  // namespace

// Lives apart from the inhibitor so that registrations can point to it weakly. An entry without a
// cookie is still waiting for its reply.
struct ScreenSaverInhibitor::State {
    struct Inhibition {
        BusSlot pendingReply;
        std::optional<std::uint32_t> cookie;
        bool released = false;
    };

    State(BusConnection& connection, SystemLog& systemLog) : bus(connection), log(systemLog) {}

    void replied(std::uint64_t id, sd_bus_message* reply) {
        const auto it = inhibitions.find(id);
        if (it == inhibitions.end()) return;
        std::uint32_t cookie = 0;
        const sd_bus_error* error = reply != nullptr ? sd_bus_message_get_error(reply) : nullptr;
        const int result = reply == nullptr   ? -ENOTCONN
                           : error != nullptr ? -EIO
                                              : sd_bus_message_read(reply, "u", &cookie);
        if (result < 0) {
            if (!std::exchange(failureLogged, true)) {
                log.write("tovo: cannot keep the display on: " + busErrorText(error, result));
            }
            inhibitions.erase(it);
            return;
        }
        // The registration went before the reply. For example, id 0 is released, then cookie 7
        // arrives: 7 is handed back at once and the entry is dropped.
        if (it->second.released) {
            unInhibit(cookie);
            inhibitions.erase(it);
            return;
        }
        it->second.cookie = cookie;
        it->second.pendingReply.reset();
    }

    void release(std::uint64_t id) {
        const auto it = inhibitions.find(id);
        if (it == inhibitions.end()) return;
        if (!it->second.cookie) {
            // The cookie is still on its way; give it back as soon as it comes.
            it->second.released = true;
            return;
        }
        unInhibit(*it->second.cookie);
        inhibitions.erase(it);
    }

    void unInhibit(std::uint32_t cookie) {
        auto call = bus.newCall(service, path, service, "UnInhibit");
        sd_bus_message_append(call.get(), "u", cookie);
        // No handler: the entry is forgotten whatever the service answers.
        bus.callAsync(call, nullptr);
    }

    BusConnection& bus;
    SystemLog& log;
    std::map<std::uint64_t, Inhibition> inhibitions;
    std::uint64_t nextId = 0;
    bool failureLogged = false;
};

ScreenSaverInhibitor::ScreenSaverInhibitor(BusConnection& sessionBus, SystemLog& log)
    : state_(std::make_shared<State>(sessionBus, log)) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    // A cookie still on its way is waited for briefly: without it the inhibition cannot be
    // given back, and an application stopped right after a session began would leave it held.
    sd_bus* bus = state_->bus.bus();
    const auto deadline = std::chrono::steady_clock::now() + awaitCookiesAtMost;
    const auto awaitingCookie = [this] {
        return std::any_of(state_->inhibitions.begin(), state_->inhibitions.end(),
                           [](const auto& entry) { return !entry.second.cookie; });
    };
    while (awaitingCookie()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // This dispatches whatever is next on the connection, so handlers other than replied may
        // run here too. A positive result means there may be more to process, so waiting happens
        // only at zero.
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) break;
        // The wait gets just the time left: if 20 ms of the 500 are used, it blocks for at most
        // 480 ms before the loop checks again.
        if (processed == 0 && sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())) < 0) {
            break;
        }
    }
    for (const auto& [id, inhibition] : state_->inhibitions) {
        if (inhibition.cookie) state_->unInhibit(*inhibition.cookie);
    }
    // The process may end right after; the release must have left.
    sd_bus_flush(state_->bus.bus());
}

Registration ScreenSaverInhibitor::inhibit() {
    State& state = *state_;
    // The id stands in for the cookie, which is unknown until the service replies.
    const std::uint64_t id = state.nextId++;
    auto call = state.bus.newCall(service, path, service, "Inhibit");
    sd_bus_message_append(call.get(), "ss", "Tovo", reason);
    // The state owns the pending reply, so the handler never outlives it.
    state.inhibitions[id].pendingReply = state.bus.callAsync(
        call, [&state, id](sd_bus_message* reply) { state.replied(id, reply); });
    return Registration([weak = std::weak_ptr<State>(state_), id] {
        if (const auto alive = weak.lock()) alive->release(id);
    });
}

}  // namespace tovo
