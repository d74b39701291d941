/*
 * Checks that a SerialQueue runs its jobs in order on a thread bearing its name, survives a job
 * that throws, and finishes the submitted jobs before its destructor returns.
 */
#include "core/agents/SerialQueue.h"

#include <future>
#include <pthread.h>
#include <vector>

#include <gtest/gtest.h>

namespace tovo {
namespace {

TEST(SerialQueue, RunsJobsInOrderOnItsNamedThread) {
    // Declared outside the block so that they outlive the jobs. The vector needs no lock: the jobs
    // run one after another, and it is read once the queue is gone.
    std::vector<int> order;
    std::promise<std::string> name;
    {
        SerialQueue queue("tovo.agents");
        queue.async([&] {
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name.set_value(buffer);
        });
        for (int i = 0; i < 100; ++i)
            queue.async([&order, i] { order.push_back(i); });
        queue.async([] { throw std::runtime_error("a failing job"); });
        queue.async([&order] { order.push_back(100); });
        // Destruction runs what was submitted.
    }
    EXPECT_EQ(name.get_future().get(), "tovo.agents");
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace tovo
