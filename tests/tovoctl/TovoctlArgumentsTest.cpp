/*
 * Checks the command-line grammar in process, calling the parsing functions directly without
 * starting tovoctl. Tables pair a text with its expected value, where an empty optional means the
 * text must be rejected. TovoctlArguments::parse returns either arguments or a usage error; the
 * helpers parsed and usageError unwrap the expected one and otherwise record a failure and return
 * an empty value, so the remaining checks still run.
 */
#include "tovoctl/TovoctlArguments.h"

#include <gtest/gtest.h>

namespace tovo {
namespace {

using Verb = TovoctlArguments::Verb;
using Days = std::vector<int>;

// Days are numbered from Sunday as 0 to Saturday as 6, and results come back sorted without
// duplicates, whatever the order in the text.
TEST(TovoctlArguments, Weekdays) {
    struct Case {
        std::string list;
        std::optional<Days> days;
    };
    // A range may wrap around the week: fri-mon covers 5, 6, 0 and 1, returned as 0, 1, 5, 6. A
    // range from a day to itself is that one day. An empty text is a valid list of no days, while
    // an empty item beside a comma is an error, and 7 is not accepted for Sunday.
    const std::vector<Case> cases = {
        {"1-5", Days{1, 2, 3, 4, 5}},
        {"mon-fri", Days{1, 2, 3, 4, 5}},
        {"Sat,SUNDAY", Days{0, 6}},
        {"0,3,3,tue", Days{0, 2, 3}},
        {"fri-mon", Days{0, 1, 5, 6}},
        {"thurs-thu", Days{4}},
        {"6", Days{6}},
        {"", Days{}},
        {"7", std::nullopt},
        {"1,", std::nullopt},
        {"1,,2", std::nullopt},
        {"1-", std::nullopt},
        {"-3", std::nullopt},
        {"1-2-3", std::nullopt},
        {"monday-", std::nullopt},
        {"funday", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& [list, days] : cases)
        EXPECT_EQ(parseWeekdays(list), days) << list;
}

TovoctlArguments parsed(const std::vector<std::string>& args);

// One grammar for the schedule's times here and in the panel's clock fields.
TEST(TovoctlArguments, ScheduleTimesReadAsTheClockFieldsDo) {
    struct Case {
        std::string text;
        std::optional<int> minutes;
    };
    // Values are minutes since midnight. One or two digits are hours, and with three or four the
    // last two are minutes: 930 is 9 * 60 + 30 = 570. 24 is allowed as the end of the day, 1440,
    // distinct from 00:00.
    const std::vector<Case> cases = {
        {"09:00", 540},
        {"9", 540},
        {"930", 570},
        {"1630", 990},
        {"17:30", 1050},
        {"24", 1440},
        {"00:00", 0},
        {"25", std::nullopt},
        {"12:60", std::nullopt},
        {"ab:cd", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, minutes] : cases) {
        const auto result = TovoctlArguments::parse({"schedule", "--from", text});
        // A rejected time must surface as a usage error of the whole command line, not as a
        // schedule with the start left unset.
        if (!minutes) {
            EXPECT_TRUE(std::holds_alternative<TovoctlArguments::UsageError>(result)) << text;
            continue;
        }
        // get_if gives null for a usage error, so a wrong rejection fails with its text instead of
        // throwing.
        const auto* arguments = std::get_if<TovoctlArguments>(&result);
        ASSERT_NE(arguments, nullptr) << text;
        EXPECT_EQ(arguments->schedule.startMinutes, minutes) << text;
    }
}

// gtest's fatal assertions need a void function, so this records a non-fatal failure and returns
// default arguments.
TovoctlArguments parsed(const std::vector<std::string>& args) {
    auto result = TovoctlArguments::parse(args);
    if (const auto* error = std::get_if<TovoctlArguments::UsageError>(&result)) {
        ADD_FAILURE() << "usage error: " << error->message;
        return {};
    }
    return std::get<TovoctlArguments>(result);
}

// The counterpart of parsed: here successful parsing is the failure.
std::string usageError(const std::vector<std::string>& args) {
    auto result = TovoctlArguments::parse(args);
    if (const auto* error = std::get_if<TovoctlArguments::UsageError>(&result))
        return error->message;
    ADD_FAILURE() << "parsed";
    return {};
}

TEST(TovoctlArguments, Durations) {
    // Units must run from hours down to seconds, each at most once, with a unit on each number:
    // 1h1m1s is 3600 + 60 + 1 = 3661, while 30m1h and 1h1h fail. A zero part is fine in 0h5m, but
    // a total of zero is not. Nine digits are accepted and ten refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"90m", 5400},    {"1h30m", 5400}, {"2h", 7200},        {"45s", 45},
        {"1h1m1s", 3661}, {"0h5m", 300},   {"90", {}},          {"", {}},
        {"m", {}},        {"1m30", {}},    {"30m1h", {}},       {"1h1h", {}},
        {"0s", {}},       {"1d", {}},      {"-5m", {}},         {"1.5h", {}},
        {"1H", {}},       {"1 h", {}},     {"1234567890s", {}}, {"999999999h", 999999999.0 * 3600},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(parseDuration(text), seconds) << '"' << text << '"';
    }
}

TEST(TovoctlArguments, Verbs) {
    EXPECT_EQ(parsed({"status"}).verb, Verb::status);
    EXPECT_TRUE(parsed({"status", "--json"}).json);
    EXPECT_TRUE(parsed({"agents", "--json"}).json);
    EXPECT_EQ(parsed({"off"}).verb, Verb::off);
    // The agent's name is passed through as typed, space included; parsing does not turn it into
    // an identifier.
    EXPECT_EQ(parsed({"connect", "Claude Code"}).agent, "Claude Code");

    // Mixes both ways to give an option its value, after an equals sign and as the next argument.
    // 18:30 becomes 18 * 60 + 30 = 1110.
    const auto schedule =
        parsed({"schedule", "--enable", "--days", "mon-fri", "--from=09:00", "--to", "18:30"});
    EXPECT_EQ(schedule.schedule, (ScheduleChange{.enabled = true,
                                                 .days = Days{1, 2, 3, 4, 5},
                                                 .startMinutes = 540,
                                                 .endMinutes = 1110}));
    // Disabling sets enabled to false, which differs from leaving it unset; the days and times
    // stay unset.
    EXPECT_EQ(parsed({"schedule", "--disable"}).schedule, ScheduleChange{.enabled = false});
    // Comparing whole objects shows that a bare schedule sets nothing besides the verb.
    TovoctlArguments emptySchedule;
    emptySchedule.verb = Verb::schedule;
    EXPECT_EQ(parsed({"schedule"}), emptySchedule);

    EXPECT_EQ(parsed({"on"}).forSeconds, std::nullopt);
    EXPECT_EQ(parsed({"on", "--for", "1h30m"}).forSeconds, 5400);
    EXPECT_EQ(parsed({"on", "--for=45s"}).forSeconds, 45);
    // The same time grammar as the schedule's: 1730 is 17 * 60 + 30 = 1050.
    EXPECT_EQ(parsed({"on", "--until", "1730"}).untilMinutes, 1050);
    EXPECT_EQ(parsed({"on", "--until=24"}).untilMinutes, 1440);
    EXPECT_EQ(parsed({"watch", "4242"}).pid, 4242);

    // From the command's first word on, options belong to the command, so its --help is not taken
    // as tovoctl's. A leading -- is dropped, and is needed when the command itself begins with a
    // dash.
    const std::vector<std::string> command{"make", "--help", "-j2"};
    EXPECT_EQ(parsed({"run", "make", "--help", "-j2"}).command, command);
    EXPECT_EQ(parsed({"run", "--", "make", "--help", "-j2"}).command, command);
    EXPECT_EQ(parsed({"run", "--", "--help"}).command, std::vector<std::string>{"--help"});
}

TEST(TovoctlArguments, Help) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}}) {
        const auto help = parsed(args);
        EXPECT_TRUE(help.help);
        EXPECT_EQ(help.verb, Verb::none);
    }
    // Asking for help lifts the demand for required arguments: run and connect would otherwise be
    // usage errors here. The verb is kept so that its own help can be shown.
    for (const auto& [args, verb] : std::vector<std::pair<std::vector<std::string>, Verb>>{
             {{"status", "--help"}, Verb::status},
             {{"schedule", "--days", "1", "--help"}, Verb::schedule},
             {{"run", "--help"}, Verb::run},
             {{"connect", "-h"}, Verb::connect},
             {{"on", "--help"}, Verb::on}}) {
        const auto help = parsed(args);
        EXPECT_TRUE(help.help);
        EXPECT_EQ(help.verb, verb);
    }
    // Includes Verb::none, which stands for the general help. A verb added to the enum has to be
    // added to this list by hand.
    for (const Verb verb :
         {Verb::none, Verb::status, Verb::on, Verb::off, Verb::schedule, Verb::run, Verb::agents,
          Verb::connect, Verb::disconnect, Verb::watch}) {
        EXPECT_TRUE(tovoctlHelp(verb).starts_with("Usage: tovoctl "));
        EXPECT_TRUE(tovoctlHelp(verb).ends_with("\n"));
    }
}

TEST(TovoctlArguments, UsageErrors) {
    EXPECT_EQ(usageError({}), "missing verb");
    EXPECT_EQ(usageError({"sleep"}), "unknown verb sleep");
    EXPECT_EQ(usageError({"status", "--yaml"}), "status: unknown option --yaml");
    // A stray word is reported in the same way as an unknown option.
    EXPECT_EQ(usageError({"on", "now"}), "on: unknown option now");
    // A missing value and a malformed one have separate messages, and the second quotes the text
    // it refused.
    EXPECT_EQ(usageError({"on", "--for"}), "--for needs a duration like 90m");
    EXPECT_EQ(usageError({"on", "--for", "90"}), "--for: not a duration like 1h30m: 90");
    EXPECT_EQ(usageError({"on", "--until=25"}), "--until: not a time like 18:00: 25");
    EXPECT_EQ(usageError({"on", "--until"}), "--until needs a time like 18:00");
    EXPECT_EQ(usageError({"on", "--for", "1h", "--until", "18:00"}),
              "--for and --until exclude each other");
    EXPECT_EQ(usageError({"watch"}), "watch needs one process id");
    EXPECT_EQ(usageError({"watch", "1", "2"}), "watch needs one process id");
    // Process ids are plain positive decimal numbers, so signs and trailing letters are refused.
    // 4294967296 is 2 to the 32nd, which would turn into 0 if it were cut to 32 bits without a
    // range check.
    for (const char* pid : {"abc", "0", "-5", "+7", "4294967296", "12x"}) {
        EXPECT_EQ(usageError({"watch", pid}), std::string("watch: not a process id: ") + pid);
    }
    EXPECT_EQ(usageError({"schedule", "--enable", "--disable"}),
              "--enable and --disable exclude each other");
    EXPECT_EQ(usageError({"schedule", "--days"}), "--days needs a list of days");
    EXPECT_EQ(usageError({"schedule", "--days", "8"}), "--days: not a list of days: 8");
    EXPECT_EQ(usageError({"schedule", "--from", "25"}), "--from: not a time like 09:00: 25");
    EXPECT_EQ(usageError({"schedule", "--to"}), "--to needs a time like 09:00");
    EXPECT_EQ(usageError({"schedule", "--weekly"}), "schedule: unknown option --weekly");
    EXPECT_EQ(usageError({"run"}), "run needs a command");
    // The separator alone does not count as a command.
    EXPECT_EQ(usageError({"run", "--"}), "run needs a command");
    EXPECT_EQ(usageError({"connect"}), "connect needs one agent");
    EXPECT_EQ(usageError({"disconnect", "codex", "pi"}), "disconnect needs one agent");
}

}  // namespace
}  // namespace tovo
