/*
 * Turns the command line into one request or a usage error, and builds the help text around two
 * paths found from the environment. Parsing reports problems by value, without printing or
 * exiting, so that is left to the caller.
 */
#include "core/commands/ProgramOptions.h"

#include "core/control/ControlSocket.h"

namespace tovo {

namespace {

// Shortens whole path components only: with home /home/ann, /home/ann/x becomes ~/x, while
// /home/anna/x stays as it is.
std::string withTilde(const std::filesystem::path& path, const std::filesystem::path& home) {
    const std::string text = path.string();
    const std::string prefix = home.string();
    // An empty home would match every path and turn /run/x into ~/run/x.
    if (prefix.empty() || prefix == "/" || text.rfind(prefix, 0) != 0) return text;
    if (text.size() != prefix.size() && text[prefix.size()] != '/') return text;
    return "~" + text.substr(prefix.size());
}

}  // namespace

std::variant<ProgramOptions::Request, ProgramOptions::UsageError>
ProgramOptions::parse(const std::vector<std::string>& arguments) {
    // This also covers an empty list, so arguments[1] below is in range.
    if (arguments.size() < 2) return Request::application;
    const std::string& first = arguments[1];
    Request request;
    if (first == "--headless") {
        request = Request::headless;
    } else if (first == "--help" || first == "-h") {
        request = Request::help;
    } else if (first == "--version") {
        request = Request::version;
    } else {
        // A lone "-" and an empty text count as arguments, not options; the size is tested before
        // first[0] is read.
        const bool option = first.size() > 1 && first[0] == '-';
        return UsageError{(option ? "unknown option " : "unexpected argument ") + first};
    }
    // Comes after the first argument is judged, so `--bogus extra` names --bogus and `--help
    // extra` names extra.
    if (arguments.size() > 2) return UsageError{"unexpected argument " + arguments[2]};
    return request;
}

std::string ProgramOptions::help(const Environment& environment) {
    const auto home = homeFolder(environment);
    const std::string data = withTilde(applicationSupportFolder(environment), home);
    const std::string socket = withTilde(ControlSocket::defaultPath(environment), home);
    std::string text =
        "Usage: tovo [--headless]\n"
        "Keeps the computer awake by switch, schedule and agents.\n"
        "\n"
        "Without options Tovo runs with a tray icon and its panel when the session has a\n"
        "tray, and headless otherwise; tovoctl controls it from a terminal.\n"
        "\n"
        "Options:\n"
        "  --headless   run without the tray, as the systemd user service does\n"
        "  -h, --help   print this help and exit\n"
        "  --version    print the version and exit\n"
        "\n"
        "Coding agents start `tovo __hook` and `tovo __mcp` themselves, once\n"
        "`tovoctl connect` has set them up.\n"
        "\n"
        "Files:\n";
    text += "  " + socket + "   the control socket\n";
    text += "  " + data + "   the switch, the schedule and the time kept awake\n";
    text += "\nSee tovo(1) and tovoctl(1).\n";
    return text;
}

}  // namespace tovo
