/*
 * Runs status checks, connects and disconnects on a queue and hands their results back through
 * post_. An operation marks its agent busy and tells the observers at once; its job then works on
 * copies of the connector and post function, and posts a second step that updates the shared State
 * and tells them again. State has no lock, so the posted steps must run on the thread that calls
 * these methods.
 */
#include "core/agents/AgentConnections.h"

#include <algorithm>
#include <system_error>

#include "core/agents/ConfigEditError.h"
#include "core/agents/TovoCommand.h"

namespace tovo {

AgentConnections::AgentConnections(AgentConnector connector, Post post)
    : connector_(std::move(connector)), post_(std::move(post)), state_(std::make_shared<State>()),
      queue_("tovo.agents") {}

// The loop is held by reference, so it must outlive each job that may still post to it.
AgentConnections::AgentConnections(AgentConnector connector, MainLoop& loop)
    : AgentConnections(std::move(connector),
                       [&loop](std::function<void()> job) { loop.post(std::move(job)); }) {}

// Members are destroyed in reverse order of declaration, so queue_ goes first, while state_ still
// exists.
AgentConnections::~AgentConnections() = default;

const std::vector<AgentConnections::Row>& AgentConnections::rows() const {
    return state_->rows;
}
const std::set<AgentID>& AgentConnections::busy() const {
    return state_->busy;
}
const std::optional<std::string>& AgentConnections::failure() const {
    return state_->failure;
}

void AgentConnections::State::notify() {
    // An observer may cancel itself or another while being told.
    const auto snapshot = observers;
    // The copy also keeps a callback alive while it cancels itself. If observer 0 cancels observer
    // 1, the copy still holds 1 but the lookup skips it; one added during the round waits for the
    // next.
    for (const auto& [id, observer] : snapshot) {
        if (observers.contains(id)) observer();
    }
}

void AgentConnections::refresh() {
    // Captures copies and a weak pointer, not this, so the job never reaches into the list itself.
    queue_.async([connector = connector_, post = post_, weak = std::weak_ptr(state_)] {
        std::vector<Row> rows;
        for (const auto& integration : AgentIntegration::all()) {
            rows.push_back({integration, connector.status(integration)});
        }
        post([weak, rows = std::move(rows)] {
            if (const auto state = weak.lock()) {
                state->rows = rows;
                state->notify();
            }
        });
    });
}

void AgentConnections::connect(AgentID agent) {
    operate(agent, true);
}
void AgentConnections::disconnect(AgentID agent) {
    operate(agent, false);
}

void AgentConnections::operate(AgentID agent, bool connecting) {
    // A second request for a busy agent is dropped, not queued: a disconnect right after a connect
    // does nothing until the connect has been published.
    if (state_->busy.contains(agent)) return;
    state_->busy.insert(agent);
    state_->failure.reset();
    state_->notify();

    queue_.async(
        [connector = connector_, post = post_, weak = std::weak_ptr(state_), agent, connecting] {
            const auto& integration = AgentIntegration::named(agent);
            std::optional<std::string> failure;
            try {
                if (connecting)
                    connector.connect(integration);
                else
                    connector.disconnect(integration);
            } catch (const ConfigEditError& error) {
                failure = error.reason;
            } catch (const std::exception& error) {
                failure = error.what();
            }
            // Read again after success and failure alike, so the row shows what the files now hold
            // rather than what the operation was meant to do.
            auto status = connector.status(integration);
            post([weak, agent, failure = std::move(failure), status = std::move(status)] {
                const auto state = weak.lock();
                if (!state) return;
                state->busy.erase(agent);
                // Empty after a success, which clears the message.
                state->failure = failure;
                const auto found = std::ranges::find_if(
                    state->rows, [agent](const Row& row) { return row.id() == agent; });
                // Before the first refresh there is no row to update; the status is then dropped.
                if (found != state->rows.end()) found->status = status;
                state->notify();
            });
        });
}

Registration AgentConnections::subscribe(std::function<void()> changed) {
    // Ids count up and are not reused, so a late cancel cannot remove somebody else's observer.
    const int id = state_->nextObserver++;
    state_->observers.emplace(id, std::move(changed));
    return Registration([weak = std::weak_ptr(state_), id] {
        if (const auto state = weak.lock()) state->observers.erase(id);
    });
}

std::string AgentConnections::mcpCommand() const {
    return TovoCommand::mcp(connector_.environment.executable);
}

std::string AgentConnections::summary(const std::vector<Row>& rows,
                                      const std::optional<std::string>& holders) {
    if (holders) return *holders;
    std::vector<const Row*> connected;
    for (const auto& row : rows) {
        if (row.status.kind() == IntegrationStatus::Kind::connected) connected.push_back(&row);
    }
    // None connected gives "Not connected", one gives its name, such as "Codex", and three give "3
    // connected".
    if (connected.empty()) return "Not connected";
    if (connected.size() == 1) return connected.front()->integration.name;
    return std::to_string(connected.size()) + " connected";
}

}  // namespace tovo
