#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

#include "core/design/AgentsState.h"

namespace tovo::desktop {

// What the section asks for; the application sends each to the connections on the loop.
struct AgentsActions {
    std::function<void(AgentID)> connect;
    std::function<void(AgentID)> disconnect;
    std::function<void()> refresh;
};

// The agents section's view of AgentConnections: the rows for the views, the summary and the
// failure, and the operations, named by the agents' raw identifiers.
class AgentsBridge : public QObject {
    Q_OBJECT
    // One map per agent: agent (raw identifier), name, status (notInstalled, available,
    // connected, needsRepair or blocked), words (what the status says, a blocked reason
    // included), reason (empty unless blocked) and busy.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY stateChanged)
    Q_PROPERTY(bool held READ held NOTIFY stateChanged)
    Q_PROPERTY(QString mcpCommand READ mcpCommand NOTIFY stateChanged)
public:
    explicit AgentsBridge(AgentsActions actions, QObject* parent = nullptr);

    void setState(const AgentsState& state);
    const AgentsState& state() const { return state_; }

    QVariantList rows() const;
    QString failure() const;
    QString summary() const;
    bool held() const { return state_.holders.has_value(); }
    QString mcpCommand() const { return QString::fromStdString(state_.mcpCommand); }

    // Unknown agents are ignored: the views only name the rows they were given.
    Q_INVOKABLE void connect(const QString& agent);
    Q_INVOKABLE void disconnect(const QString& agent);
    Q_INVOKABLE void refresh();

signals:
    void stateChanged();

private:
    AgentsActions actions_;
    AgentsState state_;
};

}  // namespace tovo::desktop
