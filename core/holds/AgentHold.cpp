/*
 * Converts a hold to a JSON object and back, with the time as seconds. Decoding fills the fields
 * one after another, so an exception part way leaves the earlier ones already overwritten.
 */
#include "core/holds/AgentHold.h"

#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace tovo {

namespace {

// A whole number within 32 bits; nlohmann's own conversion would cut any number to size.
std::int32_t pidFromJSON(const nlohmann::json& pid) {
    if (pid.is_number()) {
        // The unsigned case comes first because is_number_integer is true for it too, and reading
        // 18446744073709551615 as signed would give -1, which passes. A floating-point number is
        // refused even when whole, such as 12.0; negative integers within range are accepted.
        const bool fits = pid.is_number_unsigned()  ? pid.get<std::uint64_t>() <= INT32_MAX
                          : pid.is_number_integer() ? pid.get<std::int64_t>() >= INT32_MIN &&
                                                          pid.get<std::int64_t>() <= INT32_MAX
                                                    : false;
        if (!fits) {
            throw std::out_of_range("pid is not a 32-bit process id");
        }
    }
    return pid.get<std::int32_t>();  // throws type_error for anything but a number
}

}  // namespace

void to_json(nlohmann::json& json, const AgentHold& hold) {
    json = nlohmann::json{{"id", hold.id},
                          {"agent", hold.agent},
                          {"pid", hold.pid},
                          {"since", secondsSince1970(hold.since)}};
}

void from_json(const nlohmann::json& json, AgentHold& hold) {
    hold.id = json.at("id").get<std::string>();
    hold.agent = json.at("agent").get<std::string>();
    hold.pid = pidFromJSON(json.at("pid"));
    hold.since = dateFromSecondsSince1970(json.at("since").get<double>());
}

}  // namespace tovo
