#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/agents/AgentConnector.h"
#include "core/agents/AgentIntegration.h"
#include "core/agents/IntegrationStatus.h"
#include "core/agents/SerialQueue.h"
#include "core/platform/MainLoop.h"
#include "core/platform/Registration.h"

namespace tovo {

// The list behind the panel's agents section: one row per agent with its status, the agents
// with an operation in flight, and the text of the last failure. Files and programs are worked
// on the "tovo.agents" thread, one job at a time in submission order; results are published on
// the main loop, the only place where the list changes and is read.
class AgentConnections {
public:
    struct Row {
        AgentIntegration integration;
        IntegrationStatus status;

        AgentID id() const { return integration.id; }
        bool operator==(const Row&) const = default;
    };
    // Runs a job on the main loop, from any thread.
    using Post = std::function<void(std::function<void()>)>;

    AgentConnections(AgentConnector connector, Post post);
    AgentConnections(AgentConnector connector, MainLoop& loop);
    // Lets the jobs already submitted finish; what they publish afterwards is dropped.
    ~AgentConnections();
    AgentConnections(const AgentConnections&) = delete;
    AgentConnections& operator=(const AgentConnections&) = delete;

    // Empty until the first refresh has been published.
    const std::vector<Row>& rows() const;
    const std::set<AgentID>& busy() const;
    // The text of the last failed operation; nothing after a success.
    const std::optional<std::string>& failure() const;
    const AgentConnector& connector() const { return connector_; }

    // All three return at once and publish later. Call them on the main loop.
    void refresh();
    void connect(AgentID agent);
    void disconnect(AgentID agent);

    // Called on the main loop after rows, busy or failure changed.
    Registration subscribe(std::function<void()> changed);

    // The command line that starts Tovo as an MCP server, for the user to copy.
    std::string mcpCommand() const;

    // The header text: the holders when there are any, else which agents are connected.
    static std::string summary(const std::vector<Row>& rows,
                               const std::optional<std::string>& holders);

private:
    struct State {
        std::vector<Row> rows;
        std::set<AgentID> busy;
        std::optional<std::string> failure;
        std::map<int, std::function<void()>> observers;
        int nextObserver = 0;

        void notify();
    };

    void operate(AgentID agent, bool connecting);

    AgentConnector connector_;
    Post post_;
    // Shared with the jobs only weakly, so a result published after the list has gone is lost
    // rather than written into freed memory.
    std::shared_ptr<State> state_;
    SerialQueue queue_;
};

}  // namespace tovo
