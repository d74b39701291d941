/*
 * Works out, from a hook file's text alone, whether Tovo's hooks are in it, and returns the text
 * with them added or taken out; reading and writing the file is left to the caller. In a JSON file
 * shared with the user, an entry is Tovo's when its command runs Tovo for this integration, and
 * the other entries are kept. Installing first asks for the state, then removes Tovo's old entries
 * and appends new ones, while removing uses the same removal alone. A generated extension file is
 * instead compared, replaced or deleted as a whole.
 */
#include "core/agents/HookFile.h"

#include <algorithm>
#include <vector>

#include "core/agents/ConfigEditError.h"
#include "core/agents/CopilotHookFile.h"
#include "core/agents/JSONEdits.h"
#include "core/agents/OpencodePlugin.h"
#include "core/agents/TovoCommand.h"
#include "core/json/JSONDocument.h"

namespace tovo {
namespace {

using HookShape = AgentIntegration::HookShape;

// Hold events come first, then release events. The two lists must not share a name: such an event
// would get two handlers, and hookState, which wants exactly one for each event, would never call
// the file current.
std::vector<std::string> events(const AgentIntegration& integration) {
    auto all = integration.holdEvents;
    all.insert(all.end(), integration.releaseEvents.begin(), integration.releaseEvents.end());
    return all;
}

std::optional<std::string> commandOf(const JSONNode& node) {
    const auto command = node.value("command");
    if (!command || !command->isString()) return std::nullopt;
    return command->stringValue();
}

// The timeout's number as written, or empty when there is none.
std::string timeoutText(const JSONNode& handler) {
    // Compared as text, so 10 and 10.0 count as different. A flat handler is written without a
    // timeout, so it matches one that has none.
    const auto timeout = handler.value("timeout");
    return timeout ? timeout->literalText() : std::string();
}

// The command alone decides, whatever the path before the executable's name, so a handler written
// when Tovo was installed elsewhere is still found and replaced.
bool isOwnEntry(const AgentIntegration& integration, const JSONNode& node) {
    const auto command = commandOf(node);
    return command && ownHookExecutable(integration, *command);
}

// Tovo's handlers among one event's entries.
std::vector<JSONNode> ownHandlers(const AgentIntegration& integration, HookShape shape,
                                  const JSONNode& entries) {
    std::vector<JSONNode> handlers;
    const auto collect = [&](const JSONNode& node) {
        if (isOwnEntry(integration, node)) handlers.push_back(node);
    };
    for (const auto& element : entries.elements()) {
        // In the flat shape the entry is the handler itself; otherwise each entry is a group whose
        // "hooks" list holds the handlers.
        if (shape == HookShape::flat) {
            collect(element);
            continue;
        }
        const auto group = element.value("hooks");
        if (!group || !group->isArray()) continue;
        for (const auto& command : group->elements())
            collect(command);
    }
    return handlers;
}

// One event's entries without Tovo's, or nothing when none of them was Tovo's.
std::optional<std::vector<JSONNode>> withoutOwnEntries(const AgentIntegration& integration,
                                                       HookShape shape, const JSONNode& entries) {
    // Kept apart from the list because an empty result is ambiguous: it can mean that all entries
    // were Tovo's or that there were none to begin with.
    bool changed = false;
    std::vector<JSONNode> kept;
    for (const auto& element : entries.elements()) {
        if (shape == HookShape::flat) {
            if (isOwnEntry(integration, element))
                changed = true;
            else
                kept.push_back(element);
            continue;
        }
        const auto group = element.value("hooks");
        if (!group || !group->isArray()) {
            kept.push_back(element);
            continue;
        }
        std::vector<JSONNode> commands;
        for (const auto& command : group->elements()) {
            if (!isOwnEntry(integration, command)) commands.push_back(command);
        }
        // Nothing was taken out, so the group stays as it stands. This also keeps a group whose
        // list the user left empty, which the check for an emptied group below would otherwise
        // drop.
        if (commands.size() == group->elements().size()) {
            kept.push_back(element);
            continue;
        }
        changed = true;
        if (commands.empty()) continue;
        // A mixed group loses just Tovo's handlers: [user's, Tovo's] becomes [user's]. Editing a
        // copy keeps the group's other members.
        auto shortened = element;
        shortened.setValue(JSONNode::array(commands), "hooks");
        kept.push_back(shortened);
    }
    if (!changed) return std::nullopt;
    return kept;
}

// Takes Tovo's entries out of the document, from every "hooks" member; whether anything
// changed. Each member is edited where it stands, so a key that appears twice never has one
// member's entries written over the other's.
bool removeOwnEntries(const AgentIntegration& integration, HookShape shape,
                      JSONDocument& document) {
    // The callback has three answers: an empty outer optional leaves the member alone, a filled
    // outer one around an empty inner one removes the member, and a node replaces it.
    return editEachMember(
        document.root, "hooks",
        [&](const JSONNode& hooks) -> std::optional<std::optional<JSONNode>> {
            if (!hooks.isObject()) return std::nullopt;
            bool removed = false;
            std::vector<JSONNode::Member> members;
            for (const auto& member : hooks.members()) {
                const auto kept = member.value.isArray()
                                      ? withoutOwnEntries(integration, shape, member.value)
                                      : std::nullopt;
                if (!kept) {
                    members.push_back(member);
                    continue;
                }
                removed = true;
                // An event whose list is now empty goes too, key and all; an event list that was
                // empty before had nothing removed and was kept above.
                if (!kept->empty())
                    members.emplace_back(member.key, JSONNode::array(*kept), member.rawKey);
            }
            if (!removed) return std::nullopt;
            // Spelled out as an inner optional, because std::nullopt here would mean "unchanged"
            // and leave Tovo's entries in the file.
            if (members.empty()) return std::optional<JSONNode>();
            return std::optional(JSONNode::object(members));
        });
}

JSONNode newHandler(const AgentIntegration::Hooks::JSON& hooks, const std::string& command,
                    const std::string& event) {
    if (hooks.shape == HookShape::flat) {
        return JSONNode::object({{"command", JSONNode::string(command)}});
    }
    // The catalogue's number is scaled for agents that count in milliseconds: 5 is written as 5000
    // for them and as 5 for the rest.
    const int timeout = hooks.timeout(event) * (hooks.millisecondTimeouts ? 1000 : 1);
    std::vector<JSONNode::Member> members{
        {"type", JSONNode::string("command")},
        {"command", JSONNode::string(command)},
    };
    if (!hooks.handlerName.empty())
        members.emplace_back("name", JSONNode::string(hooks.handlerName));
    members.emplace_back("timeout", JSONNode::literal(std::to_string(timeout)));
    return JSONNode::object(members);
}

// Outside the flat shape, the handler gets a group of its own rather than joining one of the
// user's, so it does not fall under whatever else that group says.
JSONNode newEntry(const AgentIntegration::Hooks::JSON& hooks, const std::string& command,
                  const std::string& event) {
    const auto handler = newHandler(hooks, command, event);
    if (hooks.shape == HookShape::flat) return handler;
    return JSONNode::object({{"hooks", JSONNode::array({handler})}});
}

// The members a brand-new hook file starts with; the catalogue gives each value as JSON text.
std::vector<JSONNode::Member> newFileMembers(const AgentIntegration::Hooks::JSON& hooks) {
    std::vector<JSONNode::Member> members;
    for (const auto& member : hooks.newFile) {
        members.emplace_back(member.key, JSONDocument::parse(member.valueJSON).root);
    }
    return members;
}

// The caller must have ruled out an extension file first: the result is dereferenced without a
// check.
const AgentIntegration::Hooks::JSON& jsonHooks(const AgentIntegration& integration) {
    return *integration.hooks.jsonFile();
}

// Whether a generated file is Tovo's, of this or an earlier version or path.
bool isOwnExtension(const AgentIntegration& integration, std::string_view data) {
    using Format = AgentIntegration::Hooks::ExtensionFile::Format;
    // JSON has no comments, so a Copilot file cannot carry the signature line and is judged by its
    // handlers. Other generated files must begin with the signature at their very first byte.
    if (integration.hooks.extension()->format == Format::copilotHooks) {
        return isOwnCopilotHookFile(integration, data);
    }
    return data.starts_with(extensionSignature);
}

ConfigState extensionState(const AgentIntegration& integration,
                           const std::optional<std::string>& data, std::string_view executable) {
    if (!data) return ConfigState::absent();
    // Compared byte for byte, so a new executable path or a changed template makes the file stale.
    // A file that is not Tovo's ends up blocked, which keeps installHooks from replacing it.
    if (*data == extensionSource(integration, executable)) return ConfigState::current();
    if (isOwnExtension(integration, *data)) return ConfigState::stale();
    return ConfigState::blocked("not written by Tovo");
}

}  // namespace

// Trailing slashes are dropped first, so "/opt/tovo/" gives "tovo". The root "/" stays "/", and a
// path without a slash is returned whole.
std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return path;
    return path.substr(slash + 1);
}

// Splits off the first word of a command line and leaves the rest with its leading space. A bare
// word ends at the first space, and a command without one gives nothing, since it has no arguments
// to judge.
std::optional<SplitCommand> splitCommand(std::string_view command) {
    if (command.empty()) return std::nullopt;
    if (command.front() != '"') {
        const auto space = command.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        return SplitCommand{std::string(command.substr(0, space)),
                            std::string(command.substr(space))};
    }
    std::string word;
    for (std::size_t at = 1; at < command.size(); ++at) {
        const char c = command[at];
        if (c == '"') return SplitCommand{std::move(word), std::string(command.substr(at + 1))};
        // A backslash makes the next character literal, so an escaped quote does not end the word.
        // For "/a b/tovo" in quotes followed by __hook x, the word is /a b/tovo and the rest is "
        // __hook x". A quote that is never closed gives nothing.
        if (c == '\\' && at + 1 < command.size()) ++at;
        word += command[at];
    }
    return std::nullopt;
}

std::optional<std::string> ownHookExecutable(const AgentIntegration& integration,
                                             std::string_view command) {
    auto split = splitCommand(command);
    if (!split || lastPathComponent(split->executable) != tovoExecutableName) return std::nullopt;
    // Starts with a space because splitCommand leaves the separator at the front of the rest.
    const std::string prefix = " __hook " + std::string(rawValue(integration.id));
    const std::string_view rest = split->rest;
    if (!rest.starts_with(prefix)) return std::nullopt;
    // The id must end here or be followed by a space, so for the id "abc" the rest " __hook abc
    // --pid" matches and " __hook abcd" does not. Without this, one integration would claim the
    // entries of another whose id begins with its own.
    if (rest.size() > prefix.size() && rest[prefix.size()] != ' ') return std::nullopt;
    return std::move(split->executable);
}

// Reasons to block are looked for before anything is counted, since installHooks relies on a state
// that is not blocked to mean that the text parses and that "hooks", if present, is an object.
ConfigState hookState(const AgentIntegration& integration, const std::optional<std::string>& data,
                      std::string_view executable) {
    if (integration.hooks.isExtensionFile()) return extensionState(integration, data, executable);
    if (!data) return ConfigState::absent();
    const auto document = parsedObject(*data);
    if (!document) return ConfigState::blocked("not valid JSON");
    const auto hooks = lastValue(document->root, "hooks");
    if (!hooks) return ConfigState::absent();
    if (!hooks->isObject()) return ConfigState::blocked("hooks is not an object");
    // Connecting would put a list in its place, and the user's value would be lost.
    for (const auto& event : events(integration)) {
        const auto entries = lastValue(*hooks, event);
        if (entries && !entries->isArray()) {
            return ConfigState::blocked("hooks." + event + " is not an array");
        }
    }

    // Only the last member of a key the agent reads counts as found; an entry in any other
    // member is one more than wanted, so the file needs repair. So does a handler written
    // before with another timeout, such as one the agent cuts short.
    const auto& shape = jsonHooks(integration);
    // Counts under every key of this object, also under events that are no longer wanted, so
    // leftovers there show up as a surplus.
    std::size_t total = 0;
    for (const auto& member : hooks->members())
        total += ownHandlers(integration, shape.shape, member.value).size();
    if (total == 0) return ConfigState::absent();
    const auto command = TovoCommand::hook(executable, integration.id);
    const auto wanted = events(integration);
    const bool allFound = std::ranges::all_of(wanted, [&](const std::string& event) {
        const auto entries = lastValue(*hooks, event);
        if (!entries) return false;
        // Taken from a freshly built handler, so the unit conversion and the shape's lack of a
        // timeout match what installing would write.
        const auto timeout = timeoutText(newHandler(shape, command, event));
        // Exactly one: a second identical handler would run the hook twice, so it makes the file
        // stale.
        return std::ranges::count_if(
                   ownHandlers(integration, shape.shape, *entries), [&](const JSONNode& handler) {
                       return commandOf(handler) == command && timeoutText(handler) == timeout;
                   }) == 1;
    });
    // With three events wanted, three matching handlers and a fourth elsewhere give a total of 4,
    // which is stale although each event was found.
    return allFound && total == wanted.size() ? ConfigState::current() : ConfigState::stale();
}

std::string installHooks(const AgentIntegration& integration,
                         const std::optional<std::string>& data, std::string_view executable) {
    const auto state = hookState(integration, data, executable);
    // The user's bytes are handed back as they are, so nothing is reformatted when there is
    // nothing to change.
    if (state.kind() == ConfigState::Kind::current && data) return *data;
    if (state.isBlocked()) throw ConfigEditError(state.reason());
    if (integration.hooks.isExtensionFile()) return extensionSource(integration, executable);

    const auto& shape = jsonHooks(integration);
    JSONDocument document;
    if (data) {
        document = JSONDocument::parse(*data);
    } else {
        document.root = JSONNode::object(newFileMembers(shape));
        document.indent = "  ";
        document.trailingNewline = true;
    }
    // Must come before the new entries are added: it clears old paths, old timeouts and
    // duplicates, so that adding one entry per event leaves exactly the wanted number.
    removeOwnEntries(integration, shape.shape, document);

    // Looked up after the removal, which drops "hooks" altogether when it held just Tovo's
    // entries; an empty object then takes its place.
    auto hooks = lastValue(document.root, "hooks").value_or(JSONNode::object());
    const auto command = TovoCommand::hook(executable, integration.id);
    for (const auto& event : events(integration)) {
        const auto existing = lastValue(hooks, event);
        auto entries =
            existing && existing->isArray() ? existing->elements() : std::vector<JSONNode>{};
        // Tovo's entry goes last, behind the user's own for the same event, whose order does not
        // change.
        entries.push_back(newEntry(shape, command, event));
        hooks = withLastValue(hooks, event, JSONNode::array(entries));
    }
    document.root = withLastValue(document.root, "hooks", hooks);
    return fileText(document);
}

// A generated file is deleted, and only when it is Tovo's. A JSON file is at most rewritten, even
// if little is left in it, since it may be the user's.
HookRemoval removeHooks(const AgentIntegration& integration,
                        const std::optional<std::string>& data) {
    if (integration.hooks.isExtensionFile()) {
        return data && isOwnExtension(integration, *data) ? HookRemoval::deleteFile()
                                                          : HookRemoval::unchanged();
    }
    if (!data) return HookRemoval::unchanged();
    const auto document = parsedOrThrow(*data);
    if (!document) return HookRemoval::unchanged();
    auto edited = *document;
    // With no entry of Tovo's found, the file is reported unchanged rather than written out again
    // in another layout.
    if (!removeOwnEntries(integration, jsonHooks(integration).shape, edited)) {
        return HookRemoval::unchanged();
    }
    return HookRemoval::rewrite(fileText(edited));
}

std::string scriptOpening(std::string_view executable) {
    std::string source;
    // The signature must stay the first line: isOwnExtension looks for it at the very start, and
    // without it Tovo would take its own file for someone else's.
    source.append(extensionSignature).append("\n");
    source += "// @ts-nocheck\n"
              "\n"
              "import { spawn } from \"node:child_process\";\n"
              "\n";
    // A JSON string is also a valid JavaScript string, so quotes and backslashes in the path
    // cannot break the script.
    return source + "const tovo = " + JSONNode::quoted(executable) + ";\n";
}

// The same integration and executable must give the same text each time, because extensionState
// compares it with the file. Anything that varies, such as a time, would leave the file stale
// forever.
std::string extensionSource(const AgentIntegration& integration, std::string_view executable) {
    using Format = AgentIntegration::Hooks::ExtensionFile::Format;
    const auto* extension = integration.hooks.extension();
    if (extension != nullptr && extension->format == Format::opencodePlugin) {
        return opencodePluginSource(integration, executable);
    }
    if (extension != nullptr && extension->format == Format::copilotHooks) {
        return copilotHookFileSource(integration, executable);
    }
    const auto q = [](std::string_view text) { return JSONNode::quoted(text); };
    std::string eventList;
    for (const auto& event : events(integration)) {
        if (!eventList.empty()) eventList += ", ";
        eventList += q(event);
    }
    std::string source = scriptOpening(executable);
    source += "const events = [" + eventList + "];\n";
    // The generated function gives up quietly when there is no session id, and its try block keeps
    // a failure here from reaching the agent.
    source += "\n"
              "function tell(event, ctx) {\n"
              "  try {\n"
              "    const session = ctx?.sessionManager?.getSessionId?.();\n"
              "    if (typeof session !== \"string\" || session.length === 0) return;\n";
    // The arguments go to spawn as a list, so no shell splits or expands them. The process id is
    // that of the agent, since the script runs inside it.
    source += "    const child = spawn(tovo, [" + q("__hook") + ", " + q(rawValue(integration.id)) +
              ", " + q("--pid") + ", String(process.pid)], {\n";
    // Detaching and unref let the agent carry on and exit without waiting for the hook. The two
    // error listeners are needed because Node throws an "error" event that has no listener, for
    // instance when the executable is gone, and the surrounding try would not catch it, as it
    // comes later.
    source += "      detached: true,\n"
              "      stdio: [\"pipe\", \"ignore\", \"ignore\"],\n"
              "    });\n"
              "    child.on(\"error\", () => {});\n"
              "    child.stdin.on(\"error\", () => {});\n"
              "    child.stdin.end(JSON.stringify({ session_id: session, hook_event_name: event "
              "}));\n"
              "    child.unref();\n"
              "  } catch {}\n"
              "}\n"
              "\n"
              "export default function (pi) {\n"
              "  for (const event of events) {\n"
              "    pi.on(event, (_event, ctx) => tell(event, ctx));\n"
              "  }\n"
              "}\n";
    return source;
}

}  // namespace tovo
