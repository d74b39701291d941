#include "tovoctl/Tovoctl.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/agents/AgentConnector.h"
#include "core/agents/AgentIntegration.h"
#include "core/agents/ConfigEditError.h"
#include "core/commands/ApplicationLauncher.h"
#include "core/commands/LaunchingClient.h"
#include "core/control/ControlClient.h"
#include "core/control/ControlSocket.h"
#include "core/design/StatusText.h"
#include "core/platform/Environment.h"
#include "core/text/ASCII.h"
#include "core/time/Calendar.h"
#include "core/time/TimeOfDay.h"
#include "tovoctl/TovoctlArguments.h"

namespace tovo {
namespace {

using Verb = TovoctlArguments::Verb;

constexpr int failed = 1;
constexpr int misused = 2;
constexpr Seconds releaseTimeout{2.0};

int fail(const std::string& message) {
    std::cerr << "tovoctl: " << message << "\n";
    return failed;
}

int usageError(Verb verb, const std::string& message) {
    std::cerr << "tovoctl: " << message << "\n";
    std::cerr << (verb == Verb::none ? std::string("Run tovoctl --help for the verbs.\n")
                                     : "Run tovoctl " + TovoctlArguments::verbName(verb) +
                                           " --help for its options.\n");
    return misused;
}

// `tovo` beside this program: every hook and MCP entry names it, and it is what gets started.
std::string tovoExecutable() {
    const auto self = executablePath();
    return self ? (self->parent_path() / "tovo").string() : "tovo";
}

// One exchange with the application; starts it first when the request can turn something on.
class Control {
public:
    Control() : path_(ControlSocket::path(processEnvironment())), tovo_(tovoExecutable()) {}

    std::variant<ControlStatus, ControlError> send(const ControlRequest& request) {
        return sendLaunching(request, path_, applicationStartWait,
                             [this] { return startDetached(tovo_); });
    }
    // Gives a hold back without waiting for an application that is not there.
    void release(const std::string& id) const {
        // The application drops a hold by itself when its process ends, which is soon.
        static_cast<void>(ControlClient{path_}.send(ControlRequest::release(id), releaseTimeout));
    }

private:
    std::string path_;
    std::string tovo_;
};

std::string localTime(Date date) {
    const auto seconds = static_cast<std::time_t>(secondsSince1970(date));
    std::tm local{};
    localtime_r(&seconds, &local);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &local);
    return text.data();
}

// Prints the status's summary line, or the error; the exit status.
int reportStatus(const std::variant<ControlStatus, ControlError>& result, bool withHolds) {
    if (const auto* error = std::get_if<ControlError>(&result)) return fail(error->message());
    const auto& status = std::get<ControlStatus>(result);
    std::cout << StatusText::summary(status) << "\n";
    if (withHolds) {
        for (const auto& hold : status.holds) {
            std::cout << AgentIntegration::displayName(hold.agent) << ", pid " << hold.pid
                      << ", since " << localTime(hold.since) << "\n";
        }
    }
    return 0;
}

int status(bool json) {
    const auto result = Control().send(ControlRequest::status());
    if (json) {
        if (const auto* error = std::get_if<ControlError>(&result)) return fail(error->message());
        std::cout << std::get<ControlStatus>(result).encoded() << "\n";
        return 0;
    }
    return reportStatus(result, true);
}

Date now() {
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

int turnOn(const TovoctlArguments& arguments) {
    std::optional<Date> until;
    if (arguments.forSeconds) until = now() + Seconds{*arguments.forSeconds};
    if (arguments.untilMinutes) {
        until = nextTimeOfDay(*arguments.untilMinutes, now(), Calendar::system());
        if (!until) return fail("the local clock shows no such time soon");
    }
    return reportStatus(Control().send(ControlRequest::turnOn(until)), false);
}

// The process's command name, as the kernel keeps it; nothing when there is no such process.
std::optional<std::string> commandName(int32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!file || !std::getline(file, name)) return std::nullopt;
    return name.empty() ? "process " + std::to_string(pid) : name;
}

// The hold is tied to the watched process itself, so it outlives this command and ends exactly
// when that process does.
int watch(int32_t pid) {
    const auto name = commandName(pid);
    if (!name) return fail("no process has the id " + std::to_string(pid));
    return reportStatus(
        Control().send(ControlRequest::hold("tovoctl:" + std::to_string(pid), *name, pid)), false);
}

int schedule(const ScheduleChange& change) {
    return reportStatus(Control().send(ControlRequest::setSchedule(change)), false);
}

// Replaces this process with the command: the hold names this process, so it lasts exactly as
// long as the command, whose signals and exit status are its own. The command runs even when
// no hold could be had: a wrapped backup or build must not be lost to an absent Tovo.
int run(const std::vector<std::string>& command) {
    const int32_t pid = static_cast<int32_t>(::getpid());
    const std::string id = "tovoctl:" + std::to_string(pid);
    Control control;
    const auto held = control.send(ControlRequest::hold(id, "tovoctl", pid));
    if (const auto* error = std::get_if<ControlError>(&held)) {
        std::cerr << "tovoctl: " << error->message()
                  << "; the computer is not being kept awake while the command runs\n";
    }
    std::cout.flush();

    std::vector<std::string> texts = command;
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());

    const int error = errno;
    if (std::holds_alternative<ControlStatus>(held)) control.release(id);
    fail(command[0] + ": " + std::generic_category().message(error));
    // As shells report a command that cannot be found or run.
    return error == ENOENT ? 127 : 126;
}

// The agent named by its raw value or its name, in any case.
const AgentIntegration* agentNamed(const std::string& text) {
    for (const auto& integration : AgentIntegration::all()) {
        if (asciiLowered(text) == rawValue(integration.id) ||
            asciiLowered(text) == asciiLowered(integration.name)) {
            return &integration;
        }
    }
    return nullptr;
}

AgentConnector connector() {
    return AgentConnector{AgentEnvironment::current(tovoExecutable())};
}

int agents(bool json) {
    const auto agentConnector = connector();
    auto list = nlohmann::ordered_json::array();
    for (const auto& integration : AgentIntegration::all()) {
        const auto status = agentConnector.status(integration);
        if (!json) {
            std::cout << integration.name << ": " << status.words() << "\n";
            continue;
        }
        nlohmann::ordered_json row = {{"agent", rawValue(integration.id)},
                                      {"name", integration.name},
                                      {"status", status.words()}};
        if (status.kind() == IntegrationStatus::Kind::blocked) row["reason"] = status.reason();
        list.push_back(row);
    }
    if (json) {
        std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
    }
    return 0;
}

int connection(const TovoctlArguments& arguments) {
    const auto* integration = agentNamed(arguments.agent);
    if (integration == nullptr) {
        return usageError(
            arguments.verb,
            "unknown agent " + arguments.agent +
                " (claude-code, codex, cursor, pi, gemini, opencode, copilot, qwen or kilo)");
    }
    const auto agentConnector = connector();
    const bool connecting = arguments.verb == Verb::connect;
    if (connecting && ::access(agentConnector.environment.executable.c_str(), X_OK) != 0) {
        return fail("cannot find tovo beside tovoctl, at " + agentConnector.environment.executable);
    }
    try {
        if (connecting)
            agentConnector.connect(*integration);
        else
            agentConnector.disconnect(*integration);
    } catch (const ConfigEditError& error) {
        return fail(error.reason);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    std::cout << integration->name << ": " << agentConnector.status(*integration).words() << "\n";
    if (connecting && integration->id == AgentID::codex) {
        std::cout << "Codex runs new hooks only after you have reviewed and trusted them with "
                     "/hooks in Codex.\n";
    }
    return 0;
}

int dispatch(const TovoctlArguments& arguments) {
    switch (arguments.verb) {
    case Verb::status:
        return status(arguments.json);
    case Verb::on:
        return turnOn(arguments);
    case Verb::off:
        return reportStatus(Control().send(ControlRequest::turnOff()), false);
    case Verb::schedule:
        return schedule(arguments.schedule);
    case Verb::run:
        return run(arguments.command);
    case Verb::watch:
        return watch(arguments.pid);
    case Verb::agents:
        return agents(arguments.json);
    case Verb::connect:
    case Verb::disconnect:
        return connection(arguments);
    case Verb::none:
        break;
    }
    return usageError(Verb::none, "missing verb");
}

}  // namespace

int runTovoctl(const std::vector<std::string>& args) {
    const auto parsed = TovoctlArguments::parse(args);
    if (const auto* error = std::get_if<TovoctlArguments::UsageError>(&parsed)) {
        return usageError(error->verb, error->message);
    }
    const auto& arguments = std::get<TovoctlArguments>(parsed);
    if (arguments.help) {
        std::cout << tovoctlHelp(arguments.verb);
        return 0;
    }
    return dispatch(arguments);
}

}  // namespace tovo
