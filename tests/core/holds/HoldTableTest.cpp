/*
 * Checks the table of holds, which decides what should be watched but does no watching itself:
 * hold, release and processExited return effects for the caller to carry out. A new hold gets a
 * fresh token, and an exit report counts only with the token of the current hold, so late reports
 * can't end a newer hold under the same id. The small tests pin down one rule each, and the last
 * one runs thousands of random operations against a simple model. One more test ties the table's
 * limits to the size of a control reply.
 */
#include "core/holds/HoldTable.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/control/ControlFraming.h"
#include "core/control/ControlResponse.h"

namespace tovo {

// Stands in the namespace of HoldEffect, outside the unnamed one, so that GoogleTest finds it
// there. Pid and token are printed for watches only; an unwatch is told by its id.
inline void PrintTo(const HoldEffect& effect, std::ostream* out) {
    if (effect.kind == HoldEffect::Kind::watch) {
        *out << "watch(" << effect.id << ", pid " << effect.pid << ", token " << effect.token
             << ")";
    } else {
        *out << "unwatch(" << effect.id << ")";
    }
}

inline void PrintTo(const AgentHold& hold, std::ostream* out) {
    *out << "AgentHold(" << hold.id << ", " << hold.agent << ", pid " << hold.pid << ", since "
         << secondsSince1970(hold.since) << ")";
}

namespace {

using Effects = std::vector<HoldEffect>;

AgentHold makeHold(const std::string& id, const std::string& agent, std::int32_t pid,
                   double since) {
    return AgentHold{id, agent, pid, dateFromSecondsSince1970(since)};
}

// Keeps the order of the holds, so tests of sorting can compare plain lists of ids.
std::vector<std::string> idsOf(const std::vector<AgentHold>& holds) {
    std::vector<std::string> ids;
    for (const AgentHold& hold : holds)
        ids.push_back(hold.id);
    return ids;
}

// The bound on holds is chosen so that a status with the most holds, each with the longest id
// and agent in the characters that encode longest, still fits what a client reads.
TEST(HoldTable, TheMostHoldsWithTheLongestIdsFitAReply) {
    ControlStatus status;
    status.on = true;
    status.pausedForBattery = true;
    status.schedule = {true, {0, 1, 2, 3, 4, 5, 6}, "23:30", "24:00"};
    for (std::size_t index = 0; index < HoldTable::mostHolds; ++index) {
        // JSON writes this one byte as six characters, so an id of n such bytes takes about 6n in
        // the reply. A limit counted in bytes has to allow for that.
        std::string id(HoldTable::longestID, '\x1f');  // written as \u001f
        // Makes the ids differ from each other, as ids in a table do.
        id[0] = static_cast<char>(index);
        status.holds.push_back({id, std::string(HoldTable::longestAgent, '\x1f'), INT32_MIN,
                                dateFromSecondsSince1970(-12345678901.123456789)});
    }
    const std::string reply = ControlResponse{status}.encoded();
    // Bounded from both sides: raising a limit of the table too far breaks the first check, and
    // lowering one too far breaks the second.
    EXPECT_LT(reply.size() + 1, ControlFraming::messageCap) << reply.size();
    EXPECT_GT(reply.size(), ControlFraming::messageCap * 3 / 4) << "the bound is needlessly low";
}

TEST(HoldTable, StartsEmpty) {
    const HoldTable table;
    EXPECT_TRUE(table.holds().empty());
    EXPECT_TRUE(table.tokens().empty());
    // Despite its name this is the last token handed out: 0 before the first hold, which then gets
    // 1, and 3 after three holds.
    EXPECT_EQ(table.nextToken(), 0);
    EXPECT_TRUE(table.ordered().empty());
}

TEST(HoldTable, NewHoldsAreWatchedWithFreshTokens) {
    HoldTable table;
    const AgentHold first = makeHold("claude-code:a", "claude-code", 501, 100);
    // The effect carries the pid to watch and the token that the exit report must bring back.
    EXPECT_EQ(table.hold(first), (Effects{HoldEffect::watch("claude-code:a", 501, 1)}));
    EXPECT_EQ(table.hold(makeHold("codex:b", "codex", 502, 101)),
              (Effects{HoldEffect::watch("codex:b", 502, 2)}));
    EXPECT_EQ(table.hold(makeHold("pi:c", "pi", 503, 102)),
              (Effects{HoldEffect::watch("pi:c", 503, 3)}));

    EXPECT_EQ(table.nextToken(), 3);
    ASSERT_EQ(table.holds().size(), 3U);
    EXPECT_EQ(table.holds().at("claude-code:a"), first);
    EXPECT_EQ(table.tokens().at("claude-code:a"), 1);
    EXPECT_EQ(table.tokens().at("codex:b"), 2);
    EXPECT_EQ(table.tokens().at("pi:c"), 3);
}

TEST(HoldTable, FirstHoldUnderAnIdStands) {
    HoldTable table;
    const AgentHold first = makeHold("claude-code:a", "claude-code", 501, 100);
    table.hold(first);
    // A copy of the whole table, so that the comparison below also catches changes to the tokens
    // and the counter.
    const HoldTable before = table;

    // Same id from another process, agent and time: nothing happens.
    EXPECT_EQ(table.hold(makeHold("claude-code:a", "codex", 777, 200)), Effects{});
    // Repeating the very same hold is no different: no second watch and no new token.
    EXPECT_EQ(table.hold(first), Effects{});
    EXPECT_EQ(table, before);
    EXPECT_EQ(table.holds().at("claude-code:a"), first);
    EXPECT_EQ(table.tokens().at("claude-code:a"), 1);
    EXPECT_EQ(table.nextToken(), 1);
}

TEST(HoldTable, ReleaseUnwatchesOnce) {
    HoldTable table;
    table.hold(makeHold("codex:b", "codex", 502, 100));
    table.hold(makeHold("pi:c", "pi", 503, 100));

    EXPECT_EQ(table.release("codex:b"), (Effects{HoldEffect::unwatch("codex:b")}));
    // The hold is already gone, so the caller is not told to unwatch twice.
    EXPECT_EQ(table.release("codex:b"), Effects{});
    EXPECT_FALSE(table.holds().contains("codex:b"));
    EXPECT_FALSE(table.tokens().contains("codex:b"));
    EXPECT_EQ(idsOf(table.ordered()), (std::vector<std::string>{"pi:c"}));
    EXPECT_EQ(table.nextToken(), 2);  // tokens are never handed back
}

TEST(HoldTable, ReleaseOfAnUnknownIdDoesNothing) {
    HoldTable table;
    EXPECT_EQ(table.release("never"), Effects{});
    // Equal to a fresh table, so looking up an unknown id must not leave an empty entry behind.
    EXPECT_EQ(table, HoldTable{});

    table.hold(makeHold("a", "pi", 10, 1));
    const HoldTable before = table;
    EXPECT_EQ(table.release(""), Effects{});
    // Ids are matched by exact text, case included.
    EXPECT_EQ(table.release("A"), Effects{});
    EXPECT_EQ(table, before);
}

TEST(HoldTable, ProcessExitWithTheCurrentTokenEndsTheHold) {
    HoldTable table;
    table.hold(makeHold("cursor:c1", "cursor", 600, 5));
    // The process is gone, but the caller still gets an unwatch, so that it can drop its watch in
    // the same way as after a release.
    EXPECT_EQ(table.processExited("cursor:c1", 1), (Effects{HoldEffect::unwatch("cursor:c1")}));
    EXPECT_TRUE(table.holds().empty());
    EXPECT_TRUE(table.tokens().empty());
    EXPECT_EQ(table.processExited("cursor:c1", 1), Effects{});
}

// The first hold on x has token 1 and pid 100, the second token 2 and pid 200. A report for token
// 1 may arrive after the second hold began. Matching by id alone would then end a hold whose
// process still runs.
TEST(HoldTable, StaleExitReportAfterReHoldIsIgnored) {
    HoldTable table;
    EXPECT_EQ(table.hold(makeHold("x", "pi", 100, 1)), (Effects{HoldEffect::watch("x", 100, 1)}));
    EXPECT_EQ(table.release("x"), (Effects{HoldEffect::unwatch("x")}));
    EXPECT_EQ(table.hold(makeHold("x", "pi", 200, 2)), (Effects{HoldEffect::watch("x", 200, 2)}));

    // The first watch's late report.
    EXPECT_EQ(table.processExited("x", 1), Effects{});
    ASSERT_TRUE(table.holds().contains("x"));
    EXPECT_EQ(table.holds().at("x").pid, 200);

    EXPECT_EQ(table.processExited("x", 2), (Effects{HoldEffect::unwatch("x")}));
    EXPECT_FALSE(table.holds().contains("x"));
}

TEST(HoldTable, ExitReportsNeedTheirOwnIdAndToken) {
    HoldTable table;
    EXPECT_EQ(table.processExited("never", 1), Effects{});
    // An id without a hold must not be treated as having token 0, which a default-made map entry
    // would give.
    EXPECT_EQ(table.processExited("never", 0), Effects{});

    table.hold(makeHold("a", "codex", 10, 1));  // token 1
    table.hold(makeHold("b", "codex", 11, 1));  // token 2
    const HoldTable before = table;
    EXPECT_EQ(table.processExited("a", 2), Effects{});  // b's token
    EXPECT_EQ(table.processExited("b", 1), Effects{});  // a's token
    EXPECT_EQ(table.processExited("a", 0), Effects{});
    EXPECT_EQ(table.processExited("a", -1), Effects{});
    EXPECT_EQ(table.processExited("a", 3), Effects{});  // not yet handed out
    EXPECT_EQ(table, before);
}

// The holds go in unsorted. 100.25 comes before 100.5, so fractions of a second count, and a and z
// share 100.5 and fall back to their ids.
TEST(HoldTable, OrderedBySinceThenById) {
    HoldTable table;
    table.hold(makeHold("m", "pi", 2, 300));
    table.hold(makeHold("z", "pi", 2, 100.5));
    table.hold(makeHold("b", "pi", 2, 100.25));
    table.hold(makeHold("a", "pi", 2, 100.5));
    table.hold(makeHold("early", "pi", 2, -50));
    EXPECT_EQ(idsOf(table.ordered()), (std::vector<std::string>{"early", "b", "a", "z", "m"}));
}

TEST(HoldTable, EqualTimesSortByIdInPlainTextOrder) {
    HoldTable table;
    // The ids are compared byte by byte: B is 0x42, Z is 0x5A, a is 0x61 and é starts with 0xC3,
    // so capitals come before small letters and é comes last. The empty id sorts first.
    for (const char* id : {"codex:a", "claude-code:z", "B", "a", "", "é", "Z", "claude-code:Z"}) {
        table.hold(makeHold(id, "codex", 9, 1781012345));
    }
    // Byte order of UTF-8, which is the order of code points.
    EXPECT_EQ(idsOf(table.ordered()), (std::vector<std::string>{"", "B", "Z", "a", "claude-code:Z",
                                                                "claude-code:z", "codex:a", "é"}));
}

TEST(HoldTable, OrderedCarriesTheWholeHolds) {
    HoldTable table;
    const AgentHold older = makeHold("cursor:c", "cursor", 42, 10);
    const AgentHold newer = makeHold("claude-code:s", "claude-code", 41, 20);
    table.hold(newer);
    table.hold(older);
    EXPECT_EQ(table.ordered(), (std::vector<AgentHold>{older, newer}));
}

TEST(HoldTable, TablesCompareByAllFields) {
    HoldTable a;
    HoldTable b;
    a.hold(makeHold("x", "pi", 5, 1));
    b.hold(makeHold("x", "pi", 5, 1));
    EXPECT_EQ(a, b);
    a.release("x");
    b.release("x");
    EXPECT_EQ(a, b);
    // Both are empty, but a has handed out token 1 and a new table none.
    EXPECT_NE(a, HoldTable{});  // nextToken differs
}

// A long random run against a plain model of the rules: same effects, the invariant holds, and
// no token is handed out twice.
TEST(HoldTable, RandomOperationsFollowThePlainModel) {
    // The seed is fixed and the standard defines this generator's output, so a failing step can be
    // repeated. Taking remainders instead of using the library's distributions keeps the run the
    // same everywhere.
    std::mt19937 random(20240611);
    // So few ids make repeated holds, releases and stale reports frequent.
    const std::vector<std::string> ids{"a", "b", "c", "d", "e"};
    HoldTable table;
    // The model keeps tokens and holds under the same ids and changes both together, so comparing
    // the table with them also checks that its two maps stay in step.
    std::map<std::string, std::int64_t> modelTokens;
    std::map<std::string, AgentHold> modelHolds;
    std::int64_t modelNext = 0;
    std::set<std::int64_t> handedOut;
    // Entries are never removed, so an exit can be drawn for a watch that ended long ago.
    std::vector<std::pair<std::string, std::int64_t>> pastWatches;

    for (int step = 0; step < 20000; ++step) {
        const std::string& id = ids[random() % ids.size()];
        const auto pid = static_cast<std::int32_t>(2 + random() % 50);
        // Just 20 different times, so ties are common and the order by id gets tested.
        const auto since = static_cast<double>(random() % 20);
        Effects expected;
        Effects actual;
        switch (random() % 3) {
        case 0: {
            const AgentHold hold = makeHold(id, "codex", pid, since);
            // For an id that is already held, the model changes nothing and expects no effects.
            if (!modelHolds.contains(id)) {
                ++modelNext;
                modelHolds.emplace(id, hold);
                modelTokens[id] = modelNext;
                expected.push_back(HoldEffect::watch(id, pid, modelNext));
            }
            actual = table.hold(hold);
            for (const HoldEffect& effect : actual) {
                // insert() reports false for a token seen before, which catches reuse even after
                // the hold was released.
                EXPECT_TRUE(handedOut.insert(effect.token).second) << "token " << effect.token;
                pastWatches.emplace_back(effect.id, effect.token);
            }
            break;
        }
        case 1:
            if (modelHolds.erase(id) > 0) {
                modelTokens.erase(id);
                expected.push_back(HoldEffect::unwatch(id));
            }
            actual = table.release(id);
            break;
        // Until a first hold has been made there is no watch to report on; the continue then skips
        // the checks for that step, as nothing was done.
        default: {
            // Report the exit of some watch, current or stale.
            if (pastWatches.empty()) continue;
            const auto& [watchedID, token] = pastWatches[random() % pastWatches.size()];
            const auto current = modelTokens.find(watchedID);
            // The id must be held and its token must be the one reported. With a released or newer
            // hold under that id, the report is stale and expected stays empty.
            if (current != modelTokens.end() && current->second == token) {
                modelTokens.erase(current);
                modelHolds.erase(watchedID);
                expected.push_back(HoldEffect::unwatch(watchedID));
            }
            actual = table.processExited(watchedID, token);
            break;
        }
        }
        // Assertions, because after a first difference table and model drift apart and the later
        // steps would only add noise.
        ASSERT_EQ(actual, expected) << "step " << step;
        ASSERT_EQ(table.holds(), modelHolds);
        ASSERT_EQ(table.tokens(), modelTokens);
        ASSERT_EQ(table.nextToken(), modelNext);
        const std::vector<AgentHold> ordered = table.ordered();
        // A sorted list could still lack holds, so the count is checked as well.
        ASSERT_EQ(ordered.size(), table.holds().size());
        ASSERT_TRUE(std::is_sorted(
            ordered.begin(), ordered.end(), [](const AgentHold& x, const AgentHold& y) {
                // Strictly by time, then by id. Ids are unique in the table, so this leaves one
                // possible order.
                return x.since < y.since || (x.since == y.since && x.id < y.id);
            }));
    }
}

}  // namespace
}  // namespace tovo
