#include "core/holds/AgentHold.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tovo {
namespace {

TEST(AgentHold, EqualByAllFields) {
    const AgentHold hold{"codex:s", "codex", 42, dateFromSecondsSince1970(10.5)};
    EXPECT_EQ(hold, (AgentHold{"codex:s", "codex", 42, dateFromSecondsSince1970(10.5)}));
    EXPECT_NE(hold, (AgentHold{"codex:t", "codex", 42, dateFromSecondsSince1970(10.5)}));
    EXPECT_NE(hold, (AgentHold{"codex:s", "pi", 42, dateFromSecondsSince1970(10.5)}));
    EXPECT_NE(hold, (AgentHold{"codex:s", "codex", 43, dateFromSecondsSince1970(10.5)}));
    EXPECT_NE(hold, (AgentHold{"codex:s", "codex", 42, dateFromSecondsSince1970(10.25)}));
}

TEST(AgentHold, CodedWithItsFourKeys) {
    const AgentHold hold{"codex:s/1", "codex", -7, dateFromSecondsSince1970(1781012345.25)};
    const nlohmann::json json = hold;
    EXPECT_EQ(json.dump(), R"({"agent":"codex","id":"codex:s/1","pid":-7,"since":1781012345.25})");
    EXPECT_EQ(json.get<AgentHold>(), hold);

    const auto decoded =
        nlohmann::json::parse(R"({"since":0.125,"pid":2147483647,"id":"x","agent":"pi"})")
            .get<AgentHold>();
    EXPECT_EQ(decoded, (AgentHold{"x", "pi", 2147483647, dateFromSecondsSince1970(0.125)}));
}

TEST(AgentHold, DecodingNeedsEveryKey) {
    for (const char* text :
         {R"({"agent":"pi","pid":2,"since":1})", R"({"id":"x","pid":2,"since":1})",
          R"({"id":"x","agent":"pi","since":1})", R"({"id":"x","agent":"pi","pid":2})",
          R"({"id":1,"agent":"pi","pid":2,"since":1})",
          R"({"id":"x","agent":"pi","pid":"2","since":1})"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<AgentHold>(), nlohmann::json::exception)
            << text;
    }
    for (const char* text : {R"({"id":"x","agent":"pi","pid":2147483648,"since":1})",
                             R"({"id":"x","agent":"pi","pid":-2147483649,"since":1})",
                             R"({"id":"x","agent":"pi","pid":18446744073709551615,"since":1})",
                             R"({"id":"x","agent":"pi","pid":2.5,"since":1})"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<AgentHold>(), std::out_of_range) << text;
    }
    EXPECT_EQ(nlohmann::json::parse(R"({"id":"x","agent":"pi","pid":-2147483648,"since":1})")
                  .get<AgentHold>()
                  .pid,
              INT32_MIN);
}

}  // namespace
}  // namespace tovo
