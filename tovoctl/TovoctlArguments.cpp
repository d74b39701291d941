/*
 * Turns the words after the program's name into a TovoctlArguments or a UsageError, and holds the
 * help texts. parse deals with help first, looks up the verb and leaves the rest of the line to
 * parseVerb, which has separate parsers for on and schedule; they start at args[1], since args[0]
 * is the verb. The helpers that read a value answer bad text with an empty optional, and their
 * callers word the message. usage leaves the verb of an error at none, and parse fills it in at
 * the end when it is known.
 */
#include "tovoctl/TovoctlArguments.h"

#include <algorithm>
#include <array>
#include <set>

#include "core/text/ASCII.h"
#include "core/text/DecimalInteger.h"
#include "core/time/TimeOfDay.h"

namespace tovo {
namespace {

using Verb = TovoctlArguments::Verb;
using Result = std::variant<TovoctlArguments, TovoctlArguments::UsageError>;

// Read in both directions: parse looks up the verb by its name and verbName the name by its verb.
// The count has to follow the rows: one too small does not compile, and one too large adds an
// entry with an empty name, which an empty argument would match.
constexpr std::array<std::pair<std::string_view, Verb>, 9> verbNames = {{
    {"status", Verb::status},
    {"on", Verb::on},
    {"off", Verb::off},
    {"schedule", Verb::schedule},
    {"run", Verb::run},
    {"agents", Verb::agents},
    {"connect", Verb::connect},
    {"disconnect", Verb::disconnect},
    {"watch", Verb::watch},
}};

// Takes digits only, without sign or spaces. The limit of four digits keeps the value at 9999 or
// below, so the int cannot overflow. Leading zeros are accepted: 05 gives 5.
std::optional<int> decimal(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> weekday(std::string_view text) {
    if (const auto number = decimal(text)) {
        // Text that is a number is settled here: 7 is refused without being looked up among the
        // names.
        return *number <= 6 ? number : std::nullopt;
    }
    // The row's position is the day's number, from 0 for Sunday to 6 for Saturday, so the rows
    // must keep their order. Spellings are in lower case because the text is lowered before the
    // search.
    static constexpr std::array<std::array<std::string_view, 4>, 7> names = {{
        {"sun", "sunday", "", ""},
        {"mon", "monday", "", ""},
        {"tue", "tues", "tuesday", ""},
        {"wed", "wednesday", "", ""},
        {"thu", "thur", "thurs", "thursday"},
        {"fri", "friday", "", ""},
        {"sat", "saturday", "", ""},
    }};
    const auto name = asciiLowered(text);
    for (int day = 0; day < 7; ++day) {
        const auto& spellings = names[static_cast<std::size_t>(day)];
        // An empty name has to be refused by itself, because the unused places in the rows would
        // match it. It comes up with a range that lacks an end, such as mon- or -5.
        if (std::find(spellings.begin(), spellings.end(), name) != spellings.end() &&
            !name.empty()) {
            return day;
        }
    }
    return std::nullopt;
}

bool isHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

// The verb is only a placeholder, which parse replaces once it knows the verb. It stays none when
// the verb is missing or unknown.
TovoctlArguments::UsageError usage(std::string message) {
    return {std::move(message), Verb::none};
}

// "--name value" or "--name=value"; advances past what it used.
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& at,
                                       std::string_view name) {
    const std::string& arg = args[at];
    if (arg == name) {
        // Nothing comes back only when the option is the last word on the line; an empty value is
        // returned as an empty string.
        if (at + 1 >= args.size()) return std::nullopt;
        // Leaves the position on the value, and the caller's loop then steps past it. The next
        // word is taken whatever it is: in --days --from the value is --from, which parseWeekdays
        // refuses.
        return args[++at];
    }
    // Expects that isOption has matched the word, so that the character after the name is the
    // equals sign skipped here.
    return arg.substr(name.size() + 1);
}

// A longer word that merely begins with the name does not match: --forever is not --for, because
// an equals sign must follow the name.
bool isOption(std::string_view arg, std::string_view name) {
    return arg == name ||
           (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

// A field of the schedule is set only when its option is given, which is how the request tells a
// change from what stays as it is. When --days, --from or --to is repeated, the last one counts.
Result parseSchedule(TovoctlArguments parsed, const std::vector<std::string>& args) {
    for (std::size_t at = 1; at < args.size(); ++at) {
        const std::string& arg = args[at];
        if (arg == "--enable" || arg == "--disable") {
            const bool enable = arg == "--enable";
            // Giving the same switch twice is accepted; only the opposite one is an error, in
            // either order.
            if (parsed.schedule.enabled && *parsed.schedule.enabled != enable) {
                return usage("--enable and --disable exclude each other");
            }
            parsed.schedule.enabled = enable;
        } else if (isOption(arg, "--days")) {
            const auto value = optionValue(args, at, "--days");
            if (!value) return usage("--days needs a list of days");
            parsed.schedule.days = parseWeekdays(*value);
            if (!parsed.schedule.days) return usage("--days: not a list of days: " + *value);
        } else if (isOption(arg, "--from") || isOption(arg, "--to")) {
            // The name serves both the messages and the choice of the field that is set below.
            const std::string name = isOption(arg, "--from") ? "--from" : "--to";
            const auto value = optionValue(args, at, name);
            if (!value) return usage(name + " needs a time like 09:00");
            // The panel's clock fields read the same: 9, 930, 17:30, 24.
            const auto minutes = parseTimeOfDay(*value);
            if (!minutes) return usage(name + ": not a time like 09:00: " + *value);
            (name == "--from" ? parsed.schedule.startMinutes : parsed.schedule.endMinutes) =
                minutes;
        } else {
            return usage("schedule: unknown option " + arg);
        }
    }
    return parsed;
}

Result parseOn(TovoctlArguments parsed, const std::vector<std::string>& args) {
    for (std::size_t at = 1; at < args.size(); ++at) {
        const std::string& arg = args[at];
        if (isOption(arg, "--for")) {
            const auto value = optionValue(args, at, "--for");
            if (!value) return usage("--for needs a duration like 90m");
            parsed.forSeconds = parseDuration(*value);
            if (!parsed.forSeconds) return usage("--for: not a duration like 1h30m: " + *value);
        } else if (isOption(arg, "--until")) {
            const auto value = optionValue(args, at, "--until");
            if (!value) return usage("--until needs a time like 18:00");
            parsed.untilMinutes = parseTimeOfDay(*value);
            if (!parsed.untilMinutes) return usage("--until: not a time like 18:00: " + *value);
        } else {
            return usage("on: unknown option " + arg);
        }
    }
    // Checked after the whole line is read, so the order of the two options makes no difference.
    // turnOn in Tovoctl.cpp relies on at most one of them being set.
    if (parsed.forSeconds && parsed.untilMinutes) {
        return usage("--for and --until exclude each other");
    }
    return parsed;
}

// Words that a verb does not expect are errors and are not skipped, so a mistyped option cannot
// pass unnoticed. The exception is run, where the words belong to the command.
Result parseVerb(TovoctlArguments parsed, const std::vector<std::string>& args) {
    switch (parsed.verb) {
    case Verb::status:
    case Verb::agents:
        for (std::size_t at = 1; at < args.size(); ++at) {
            if (args[at] != "--json") return usage(args[0] + ": unknown option " + args[at]);
            parsed.json = true;
        }
        return parsed;
    case Verb::on:
        return parseOn(std::move(parsed), args);
    case Verb::off:
        if (args.size() > 1) return usage(args[0] + " takes no arguments");
        return parsed;
    case Verb::schedule:
        return parseSchedule(std::move(parsed), args);
    case Verb::run: {
        std::size_t first = 1;
        // Drops a single -- and keeps the rest as it stands: run -- ls -l gives the command ls
        // with the argument -l. A command that gets through has at least one word, which run in
        // Tovoctl.cpp needs when it reads command[0].
        if (first < args.size() && args[first] == "--") ++first;
        if (first >= args.size()) return usage("run needs a command");
        parsed.command.assign(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
        return parsed;
    }
    case Verb::connect:
    case Verb::disconnect:
        if (args.size() != 2) return usage(args[0] + " needs one agent");
        parsed.agent = args[1];
        return parsed;
    case Verb::watch: {
        if (args.size() != 2) return usage("watch needs one process id");
        // The digits are checked first, so a sign or a space is refused whatever decimalInteger
        // would make of it. Zero passes this test and is refused below.
        const auto digits = std::all_of(args[1].begin(), args[1].end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        const auto pid = digits ? decimalInteger<int32_t>(args[1]) : std::nullopt;
        if (!pid || *pid < 1) return usage("watch: not a process id: " + args[1]);
        parsed.pid = *pid;
        return parsed;
    }
    case Verb::none:
        break;
    }
    return usage("missing verb");
}

}  // namespace

// Collects the days in a set, so the result is in ascending order without duplicates however the
// list is written: fri-mon,1 gives 0, 1, 5, 6. One bad item refuses the whole list.
std::optional<std::vector<int>> parseWeekdays(std::string_view list) {
    std::set<int> days;
    std::size_t begin = 0;
    // The position may equal the size once more, which is how a comma at the end is noticed: in 1,
    // the second item starts at 2, is empty and refuses the list. After the last item the position
    // is one past the size, and the loop ends.
    while (begin <= list.size()) {
        const auto end = std::min(list.find(',', begin), list.size());
        const auto item = list.substr(begin, end - begin);
        begin = end + 1;
        if (item.empty()) {
            // A wholly empty list is valid and gives no days, so --days= asks for a schedule
            // without any.
            if (list.empty()) break;
            return std::nullopt;
        }
        const auto dash = item.find('-');
        const auto first = weekday(item.substr(0, dash));
        // Without a dash the item is a range of one day. Only the first dash divides: 1-3-5 leaves
        // 3-5 as the end, which is not a day.
        const auto last = dash == std::string_view::npos ? first : weekday(item.substr(dash + 1));
        if (!first || !last) return std::nullopt;
        // The end is tested after the insert, so 1-1 gives one day and a range may run over the
        // end of the week: 5-1 gives 5, 6, 0, 1. Both ends lie within 0 to 6, so the loop stops
        // after at most seven days.
        for (int day = *first;; day = (day + 1) % 7) {
            days.insert(day);
            if (day == *last) break;
        }
    }
    return std::vector<int>(days.begin(), days.end());
}

// Adds up numbers that are each followed by a unit: 1h30m is 1 * 3600 + 30 * 60 = 5400 seconds.
// The units must come in the order h, m, s, each at most once, and any may be left out.
std::optional<double> parseDuration(std::string_view text) {
    constexpr std::string_view units = "hms";
    constexpr std::array<double, 3> unitSeconds = {3600, 60, 1};
    double total = 0;
    std::size_t nextUnit = 0;
    while (!text.empty()) {
        const auto digits = std::min(text.find_first_not_of("0123456789"), text.size());
        // Refuses a unit without a number, a number of more than nine digits, and a number without
        // a unit, such as a bare 90.
        if (digits == 0 || digits > 9 || digits == text.size()) return std::nullopt;
        // The search begins after the unit used last, so 30m1h and 1h1h are both refused.
        const auto unit = units.find(text[digits], nextUnit);
        if (unit == std::string_view::npos) return std::nullopt;
        // At most nine digits, which always fit.
        total += static_cast<double>(*decimalInteger<int64_t>(text.substr(0, digits))) *
                 unitSeconds[unit];
        nextUnit = unit + 1;
        text.remove_prefix(digits + 1);
    }
    // Empty text skips the loop and ends here with a total of zero, as does 0m; neither is a
    // duration.
    if (!(total > 0)) return std::nullopt;
    return total;
}

std::variant<TovoctlArguments, TovoctlArguments::UsageError>
TovoctlArguments::parse(const std::vector<std::string>& args) {
    TovoctlArguments parsed;
    if (args.empty()) return usage("missing verb");
    if (isHelp(args[0]) || args[0] == "help") {
        parsed.help = true;
        return parsed;
    }
    const auto named = std::find_if(verbNames.begin(), verbNames.end(),
                                    [&](const auto& entry) { return entry.first == args[0]; });
    if (named == verbNames.end()) return usage("unknown verb " + args[0]);
    parsed.verb = named->second;
    // A verb's own --help wins over anything else on the line, except what `run` runs.
    const auto helpEnd = parsed.verb == Verb::run && args.size() > 1 && args[1] != "--"
                             ? args.begin() + 2
                             : (parsed.verb == Verb::run ? args.begin() + 1 : args.end());
    // This runs before the options are parsed, so on --bogus --help shows the help instead of an
    // error. For run only the word right after the verb is looked at: run --help is answered here,
    // while run ls --help and run -- --help leave the option to the command.
    if (std::any_of(args.begin() + 1, helpEnd, [](const auto& arg) { return isHelp(arg); })) {
        parsed.help = true;
        return parsed;
    }
    auto result = parseVerb(std::move(parsed), args);
    // The verb is read from the table because parsed has been moved from. With it, usageError can
    // point to the help of that verb instead of the general one.
    if (auto* error = std::get_if<UsageError>(&result)) error->verb = named->second;
    return result;
}

// Gives an empty string for none, which has no row in the table.
std::string TovoctlArguments::verbName(Verb verb) {
    for (const auto& [name, named] : verbNames) {
        if (named == verb) return std::string(name);
    }
    return {};
}

// A new verb needs a case here, a line in the general text at the end, a row in verbNames and a
// case in parseVerb.
std::string tovoctlHelp(TovoctlArguments::Verb verb) {
    switch (verb) {
    case Verb::status:
        return "Usage: tovoctl status [--json]\n\n"
               "Shows whether Tovo keeps this computer awake, its schedule, and one line per\n"
               "hold: the agent, its process id and since when it holds.\n\n"
               "  --json  print the status object of Tovo's control socket\n";
    case Verb::on:
        return "Usage: tovoctl on [--for DURATION | --until TIME]\n\n"
               "Turns Tovo on, as the switch in the panel does, and starts Tovo when it is not\n"
               "running. With an end, Tovo turns off again then, unless its schedule or an\n"
               "agent's hold keeps it on. Turning it off or on again clears the end.\n\n"
               "  --for DURATION  stay on this long: 90m, 1h30m, 2h, 45s\n"
               "  --until TIME    stay on until this time of day, today or, when it has passed,\n"
               "                  tomorrow: 18:00, 1730, 930, 8 or 24 (midnight)\n";
    case Verb::off:
        return "Usage: tovoctl off\n\nTurns Tovo off, as the switch in the panel does.\n";
    case Verb::schedule:
        return "Usage: tovoctl schedule [--enable|--disable] [--days LIST] [--from HH:MM] "
               "[--to HH:MM]\n\n"
               "Changes the weekly schedule; what is not given stays as it is. Starts Tovo when\n"
               "it is not running.\n\n"
               "  --enable, --disable  turn the schedule on or off\n"
               "  --days LIST          the days, comma-separated: numbers 0 (Sunday) to 6, day\n"
               "                       names such as mon or friday, and ranges such as 1-5 or\n"
               "                       mon-fri\n"
               "  --from HH:MM         when each day's window starts\n"
               "  --to HH:MM           when it ends (24:00 is midnight at its end)\n";
    case Verb::run:
        return "Usage: tovoctl run [--] COMMAND [ARGS...]\n\n"
               "Keeps the computer awake exactly while COMMAND runs: takes a hold on Tovo\n"
               "(starting Tovo when it is not running) and then becomes COMMAND, in the same\n"
               "process, so the hold ends when COMMAND ends and every signal reaches it. When\n"
               "Tovo cannot be reached, COMMAND runs all the same and a line on standard error\n"
               "says that the computer is not being kept awake. The exit status is COMMAND's;\n"
               "127 when it cannot be found and 126 when it cannot be run.\n";
    case Verb::agents:
        return "Usage: tovoctl agents [--json]\n\n"
               "Shows each coding agent that Tovo works with and whether Tovo is connected to\n"
               "it.\n\n"
               "  --json  print a list of objects with agent, name, status and, when a\n"
               "          configuration file cannot be edited, reason\n";
    case Verb::connect:
        // The agents are spelled out here, under disconnect and in the unknown-agent message in
        // Tovoctl.cpp, so the three lists have to change together.
        return "Usage: tovoctl connect AGENT\n\n"
               "Writes Tovo's hooks and MCP server into the agent's configuration, keeping\n"
               "everything else in its files. AGENT is claude-code, codex, cursor, pi, gemini,\n"
               "opencode, copilot, qwen or kilo, or the agent's name, in any case.\n";
    case Verb::disconnect:
        return "Usage: tovoctl disconnect AGENT\n\n"
               "Takes Tovo's hooks and MCP server out of the agent's configuration again.\n"
               "AGENT is claude-code, codex, cursor, pi, gemini, opencode, copilot, qwen or\n"
               "kilo, or the agent's name, in any case.\n";
    case Verb::watch:
        return "Usage: tovoctl watch PID\n\n"
               "Keeps the computer awake while the process PID runs, such as a download or a\n"
               "build started elsewhere: takes a hold on Tovo for it (starting Tovo when it is\n"
               "not running) and returns at once. The hold is named after the process's command\n"
               "and ends when the process exits.\n";
    case Verb::none:
        break;
    }
    // Reached for none, when help is asked for without a verb.
    return "Usage: tovoctl VERB [OPTIONS]\n\n"
           "Does from a terminal what Tovo's tray icon and panel do.\n\n"
           "  status [--json]       whether Tovo keeps this computer awake, and who holds it\n"
           "  on, off               turn Tovo on or off\n"
           "  on --for, --until     turn Tovo on for a while, or until a time\n"
           "  schedule [OPTIONS]    change the weekly schedule\n"
           "  run [--] COMMAND ...  keep the computer awake while COMMAND runs\n"
           "  watch PID             keep the computer awake while process PID runs\n"
           "  agents [--json]       the coding agents and their connection to Tovo\n"
           "  connect AGENT         connect an agent to Tovo\n"
           "  disconnect AGENT      disconnect an agent from Tovo\n\n"
           "Run tovoctl VERB --help for a verb's options.\n";
}

}  // namespace tovo
