/*
 * Builds the whole text of a hook file that belongs to Tovo, and judges whether a given text is
 * such a file. The builder gives each event one handler whose command names that event. The judge
 * parses the text and accepts it when each handler under "hooks" runs Tovo for this integration,
 * so the result does not depend on layout or on the executable's path.
 */
#include "core/agents/CopilotHookFile.h"

#include "core/agents/HookFile.h"
#include "core/agents/JSONEdits.h"
#include "core/agents/TovoCommand.h"

namespace tovo {
namespace {

// The longest a hook may take before Copilot CLI gives up on it; Tovo's returns in milliseconds.
constexpr int timeoutSeconds = 10;

bool isOwnHandler(const AgentIntegration& integration, const JSONNode& handler) {
    if (!handler.isObject()) return false;
    const auto command = handler.value("bash");
    return command && command->isString() &&
           ownHookExecutable(integration, command->stringValue()).has_value();
}

}  // namespace

std::string copilotHookFileSource(const AgentIntegration& integration,
                                  std::string_view executable) {
    auto events = integration.holdEvents;
    events.insert(events.end(), integration.releaseEvents.begin(), integration.releaseEvents.end());
    std::vector<JSONNode::Member> hooks;
    for (const auto& event : events) {
        const auto handler = JSONNode::object({
            {"type", JSONNode::string("command")},
            {"bash", JSONNode::string(TovoCommand::hook(executable, integration.id, event))},
            {"timeoutSec", JSONNode::literal(std::to_string(timeoutSeconds))},
        });
        // One handler per event, in a list of its own, which is the shape the ownership test below
        // expects.
        hooks.emplace_back(event, JSONNode::array({handler}));
    }
    JSONDocument document;
    document.root = JSONNode::object({
        {"version", JSONNode::literal("1")},
        {"hooks", JSONNode::object(hooks)},
    });
    document.indent = "  ";
    document.trailingNewline = true;
    return fileText(document);
}

bool isOwnCopilotHookFile(const AgentIntegration& integration, std::string_view data) {
    const auto document = parsedObject(data);
    if (!document) return false;
    const auto hooks = lastValue(document->root, "hooks");
    // An empty object must be refused here: the loop below would find nothing foreign in it and
    // claim a file that holds no handler of Tovo's.
    if (!hooks || !hooks->isObject() || hooks->members().empty()) return false;
    for (const auto& member : hooks->members()) {
        if (!member.value.isArray() || member.value.elements().empty()) return false;
        for (const auto& handler : member.value.elements()) {
            // One foreign handler makes the whole file the user's, even beside handlers of Tovo's.
            if (!isOwnHandler(integration, handler)) return false;
        }
    }
    return true;
}

}  // namespace tovo
