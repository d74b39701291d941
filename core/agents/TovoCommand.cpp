#include "core/agents/TovoCommand.h"

namespace tovo {

std::string TovoCommand::shellQuoted(std::string_view text) {
    // Byte by byte: the four special characters are ASCII and never occur inside the UTF-8
    // encoding of another character. Unlike a per-grapheme comparison, this also escapes a
    // quote or backslash that a combining mark follows, which the shell reads as that byte.
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string TovoCommand::hook(std::string_view executable, AgentID agent) {
    std::string command = shellQuoted(executable);
    command += ' ';
    command += hookVerb;
    command += ' ';
    command += rawValue(agent);
    command += " --pid $PPID 2>/dev/null || true";
    return command;
}

std::string TovoCommand::hook(std::string_view executable, AgentID agent, std::string_view event) {
    std::string command = shellQuoted(executable);
    command += ' ';
    command += hookVerb;
    command += ' ';
    command += rawValue(agent);
    command += " --event ";
    command += event;
    command += " --pid $PPID 2>/dev/null || true";
    return command;
}

std::string TovoCommand::mcp(std::string_view executable) {
    std::string command = shellQuoted(executable);
    command += ' ';
    command += mcpVerb;
    return command;
}

}  // namespace tovo
