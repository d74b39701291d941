/*
 * Checks how the tovo command line is parsed and what the help text says about paths. described()
 * turns either outcome of a parse into a string, so one table can hold requests and error messages
 * alike. The help cases pass in their own Environment, so the result does not depend on who runs
 * the test.
 */
#include "core/commands/ProgramOptions.h"

#include <gtest/gtest.h>

namespace tovo {
namespace {

std::string
described(const std::variant<ProgramOptions::Request, ProgramOptions::UsageError>& parsed) {
    // The prefix keeps an error from ever looking like a request's name.
    if (const auto* error = std::get_if<ProgramOptions::UsageError>(&parsed)) {
        return "error: " + error->message;
    }
    switch (std::get<ProgramOptions::Request>(parsed)) {
    case ProgramOptions::Request::application:
        return "application";
    case ProgramOptions::Request::headless:
        return "headless";
    case ProgramOptions::Request::help:
        return "help";
    case ProgramOptions::Request::version:
        return "version";
    }
    // Reached only by a value outside the four enumerators.
    return "?";
}

TEST(ProgramOptions, ReadsTheRequestAndRefusesAnythingElse) {
    struct Case {
        std::vector<std::string> arguments;  // after the program path
        std::string request;
    };
    // Options match exactly, so --Help and --help=all are refused. A dash with something after it
    // is an option, while "-" and the empty string are plain arguments. A valid option followed by
    // more names the second word; an unknown first option is named itself, whatever follows.
    const std::vector<Case> cases = {
        {{}, "application"},
        {{"--headless"}, "headless"},
        {{"--help"}, "help"},
        {{"-h"}, "help"},
        {{"--version"}, "version"},
        {{"--verbose"}, "error: unknown option --verbose"},
        {{"-v"}, "error: unknown option -v"},
        {{"--Help"}, "error: unknown option --Help"},
        {{"--help=all"}, "error: unknown option --help=all"},
        {{"status"}, "error: unexpected argument status"},
        {{""}, "error: unexpected argument "},
        {{"-"}, "error: unexpected argument -"},
        {{"--headless", "--help"}, "error: unexpected argument --help"},
        {{"--version", "x"}, "error: unexpected argument x"},
        // Qt's own options are not Tovo's: a desktop role that took them would run on.
        {{"-platform", "offscreen"}, "error: unknown option -platform"},
    };
    for (const auto& [arguments, request] : cases) {
        // parse expects the program path first; with no arguments the line is this path alone,
        // which means application.
        std::vector<std::string> line = {"/usr/bin/tovo"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(described(ProgramOptions::parse(line)), request)
            << "arguments: " << testing::PrintToString(arguments);
    }
}

TEST(ProgramOptions, HelpNamesTheSocketAndTheDataOfThisUser) {
    struct Case {
        Environment environment;
        std::string socket;
        std::string data;
    };
    // XDG_DATA_HOME takes the place of ~/.local/share, so /home/ada/data gives ~/data/Tovo. With
    // "/" as home, /srv/data stays as it is, though it begins with "/".
    const std::vector<Case> cases = {
        {{{"HOME", "/home/ada"}}, "~/.local/share/Tovo/control.sock", "~/.local/share/Tovo"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/home/ada/data"}},
         "~/data/Tovo/control.sock",
         "~/data/Tovo"},
        // Only the home folder itself is written as "~", not a folder whose name begins alike.
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/home/adam/data"}},
         "/home/adam/data/Tovo/control.sock",
         "/home/adam/data/Tovo"},
        {{{"HOME", "/"}, {"XDG_DATA_HOME", "/srv/data"}},
         "/srv/data/Tovo/control.sock",
         "/srv/data/Tovo"},
        // The application serves the default path whatever the internal commands are told.
        {{{"HOME", "/home/ada"}, {"TOVO_CONTROL_SOCKET", "/tmp/other.sock"}},
         "~/.local/share/Tovo/control.sock",
         "~/.local/share/Tovo"},
    };
    for (const auto& [environment, socket, data] : cases) {
        const std::string help = ProgramOptions::help(environment);
        // The line start and the space after it make the whole entry match; otherwise the data
        // folder would also be found inside the socket's path.
        EXPECT_NE(help.find("\n  " + socket + " "), std::string::npos) << help;
        EXPECT_NE(help.find("\n  " + data + " "), std::string::npos) << help;
        // rfind from position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(help.rfind("Usage: tovo [--headless]\n", 0), 0u) << help;
    }
}

}  // namespace
}  // namespace tovo
