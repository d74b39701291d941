#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/time/Date.h"

namespace tovo {

// One agent's hold on the application, tied to the agent's process.
struct AgentHold {
    std::string id;     // the hold's name, unique within the table
    std::string agent;  // an agent's raw value, or whatever text a client sent
    std::int32_t pid = 0;
    Date since;  // when the hold was taken

    bool operator==(const AgentHold&) const = default;
};

// Coded with the keys "id", "agent", "pid" and "since" (seconds since 1970 as a JSON number).
// Decoding needs all four with their types and throws nlohmann::json exceptions otherwise, and
// std::out_of_range for a pid that is not a whole number within 32 bits.
void to_json(nlohmann::json& json, const AgentHold& hold);
void from_json(const nlohmann::json& json, AgentHold& hold);

}  // namespace tovo
