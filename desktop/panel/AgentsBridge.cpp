/*
 * Passes the agents' state to QML and QML's requests back to the application. setState stores a
 * new state and emits stateChanged, after which rows, failure and summary are computed from it on
 * demand. Requests carry the agent's raw identifier, are parsed here and go to the callbacks given
 * at construction; they don't touch the stored state themselves.
 */
#include "desktop/panel/AgentsBridge.h"

#include <QVariantMap>

namespace tovo::desktop {

namespace {

QString kindName(IntegrationStatus::Kind kind) {
    switch (kind) {
    case IntegrationStatus::Kind::blocked:
        return QStringLiteral("blocked");
    case IntegrationStatus::Kind::notInstalled:
        return QStringLiteral("notInstalled");
    case IntegrationStatus::Kind::available:
        return QStringLiteral("available");
    case IntegrationStatus::Kind::connected:
        return QStringLiteral("connected");
    case IntegrationStatus::Kind::needsRepair:
        return QStringLiteral("needsRepair");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("blocked");
}

}  // namespace

AgentsBridge::AgentsBridge(AgentsActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {}

void AgentsBridge::setState(const AgentsState& state) {
    // An equal state emits nothing, which spares QML from rebuilding its rows.
    if (state == state_) return;
    state_ = state;
    emit stateChanged();
}

QVariantList AgentsBridge::rows() const {
    QVariantList rows;
    for (const auto& row : state_.rows) {
        rows.append(QVariantMap{
            {QStringLiteral("agent"), QString::fromUtf8(rawValue(row.id()))},
            {QStringLiteral("name"), QString::fromStdString(row.integration.name)},
            {QStringLiteral("status"), kindName(row.status.kind())},
            {QStringLiteral("words"), QString::fromStdString(row.status.words())},
            {QStringLiteral("reason"), QString::fromStdString(row.status.reason())},
            {QStringLiteral("busy"), state_.busy.contains(row.id())},
        });
    }
    return rows;
}

QString AgentsBridge::failure() const {
    // No failure becomes an empty string.
    return state_.failure ? QString::fromStdString(*state_.failure) : QString();
}

QString AgentsBridge::summary() const {
    return QString::fromStdString(state_.summary());
}

// Hides QObject::connect within this class, so signal connections here need the qualified name.
void AgentsBridge::connect(const QString& agent) {
    const auto id = agentIDFromRawValue(agent.toStdString());
    // An unknown identifier or an unset callback makes the request do nothing.
    if (id && actions_.connect) actions_.connect(*id);
}

void AgentsBridge::disconnect(const QString& agent) {
    const auto id = agentIDFromRawValue(agent.toStdString());
    if (id && actions_.disconnect) actions_.disconnect(*id);
}

void AgentsBridge::refresh() {
    if (actions_.refresh) actions_.refresh();
}

}  // namespace tovo::desktop
