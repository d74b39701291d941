#pragma once

#include <optional>
#include <string>

#include "core/agents/ConfigState.h"

namespace tovo {

// The one status of an agent's integration that the user sees.
class IntegrationStatus {
public:
    enum class Kind {
        blocked,       // a configuration file cannot be edited safely; `reason` says why
        notInstalled,  // the agent was not found on this computer
        available,     // installed, none of Tovo's entries present
        connected,     // installed, every configuration file current
        needsRepair,   // installed, Tovo's entries partly present or outdated
    };

    static IntegrationStatus blocked(std::string reason) {
        return {Kind::blocked, std::move(reason)};
    }
    static IntegrationStatus notInstalled() { return {Kind::notInstalled, {}}; }
    static IntegrationStatus available() { return {Kind::available, {}}; }
    static IntegrationStatus connected() { return {Kind::connected, {}}; }
    static IntegrationStatus needsRepair() { return {Kind::needsRepair, {}}; }

    // The states of the hook file and of the MCP file (none for an agent without one), with
    // blocked reasons already naming their file.
    static IntegrationStatus resolve(bool installed, const ConfigState& hooks,
                                     const std::optional<ConfigState>& mcp);

    Kind kind() const { return kind_; }
    // Empty unless blocked.
    const std::string& reason() const { return reason_; }
    // "Not installed", "Not connected", "Connected", "Needs repair", or the blocked reason.
    std::string words() const;

    bool operator==(const IntegrationStatus&) const = default;

private:
    IntegrationStatus(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind_;
    std::string reason_;
};

}  // namespace tovo
