#pragma once

#include <exception>
#include <functional>
#include <pthread.h>

#include <gtest/gtest.h>

namespace tovo {

// Runs `body` on a thread whose stack is only `stackBytes` long, and waits for it: a test of
// "does not recurse per level" that fails loudly (a crash) instead of passing by luck on a big
// main-thread stack.
inline void runOnSmallStack(std::size_t stackBytes, const std::function<void()>& body) {
    struct Call {
        const std::function<void()>* body;
    } call{&body};
    auto start = [](void* argument) -> void* {
        try {
            (*static_cast<Call*>(argument)->body)();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "exception: " << error.what();
        }
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, start, &call), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

}  // namespace tovo
