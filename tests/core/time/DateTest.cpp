/*
 * Takes doubles through Date and back, requiring exact equality for zero, a fraction and a time
 * before 1970.
 */
#include "core/time/Date.h"

#include <gtest/gtest.h>

namespace tovo {
namespace {

TEST(Date, KeepsFractionalSecondsSince1970) {
    for (double seconds : {0.0, 1781012345.25, -86400.5}) {
        EXPECT_EQ(secondsSince1970(dateFromSecondsSince1970(seconds)), seconds);
    }
}

}  // namespace
}  // namespace tovo
