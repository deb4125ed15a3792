// The bench's one-call-at-a-time rule without a module: the guard sees calls that overlap, and the
// module thread runs work asked from many threads one piece at a time, on itself alone. And the
// server's requests of it: answered with their work's result, or, while a call does not return,
// at once with where the module is stuck, the work that had not begun dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "host/core/module_activity.h"
#include "tools/preview/bench/module_call_guard.h"
#include "tools/preview/bench/module_requests.h"
#include "tools/preview/bench/module_thread.h"

namespace {

using gauge_preview::ModuleCallGuard;
using gauge_preview::ModuleRequests;
using gauge_preview::ModuleStall;
using gauge_preview::ModuleThread;

// A thread started once it has begun running, so that no two threads start at the same moment:
// Wine on an emulated processor (where the Windows build's tests run) cannot start two at once.
// What the tests look at happens after every thread has started.
template <class Body>
std::thread Started(Body body) {
    std::promise<void> running;
    std::future<void> begun = running.get_future();
    std::thread thread([body = std::move(body), running = std::move(running)]() mutable {
        running.set_value();
        body();
    });
    begun.wait();
    return thread;
}

TEST(ModuleCallGuard, CountsCallsAndSeesTwoThreadsInsideAtOnce) {
    ModuleCallGuard guard;
    for (int i = 0; i < 3; ++i) ModuleCallGuard::Call call(guard);
    EXPECT_EQ(guard.counts().made, 3u);
    EXPECT_EQ(guard.counts().overlapping, 0u);
    EXPECT_EQ(guard.counts().most_at_once, 1);

    std::latch both_inside(2);
    const auto enter = [&] {
        ModuleCallGuard::Call call(guard);
        both_inside.arrive_and_wait();
    };
    std::thread first = Started(enter), second = Started(enter);
    first.join();
    second.join();
    EXPECT_EQ(guard.counts().made, 5u);
    EXPECT_EQ(guard.counts().overlapping, 1u);
    EXPECT_EQ(guard.counts().most_at_once, 2);
}

// What lives on the thread: it notes the thread it was made on and runs on, and each call.
struct Owned {
    std::thread::id made_on = std::this_thread::get_id();
    ModuleCallGuard guard;
    std::vector<int> calls;
    bool ran_elsewhere = false;
};

TEST(ModuleThread, RunsWorkFromManyThreadsOneAtATimeOnItself) {
    constexpr int kClients = 8, kCallsEach = 200;
    ModuleThread<Owned> module([] { return std::make_unique<Owned>(); });
    std::vector<std::thread> clients;
    std::vector<std::vector<int>> answers(kClients);
    for (int client = 0; client < kClients; ++client)
        clients.push_back(Started([&, client] {
            for (int i = 0; i < kCallsEach; ++i)
                answers[client].push_back(module.Run([&](Owned& owned) {
                    ModuleCallGuard::Call call(owned.guard);
                    owned.ran_elsewhere = owned.ran_elsewhere || std::this_thread::get_id() != owned.made_on;
                    std::this_thread::yield();  // room for another call to come in, were any to
                    owned.calls.push_back(client * kCallsEach + i);
                    return client * kCallsEach + i;
                }));
        }));
    for (std::thread& client : clients) client.join();

    const auto [calls, ran_elsewhere, counts] = module.Run([](Owned& owned) {
        return std::make_tuple(owned.calls.size(), owned.ran_elsewhere, owned.guard.counts());
    });
    EXPECT_EQ(calls, std::size_t{kClients * kCallsEach});
    EXPECT_FALSE(ran_elsewhere);
    EXPECT_EQ(counts.overlapping, 0u);
    EXPECT_EQ(counts.most_at_once, 1);
    for (int client = 0; client < kClients; ++client)
        for (int i = 0; i < kCallsEach; ++i) ASSERT_EQ(answers[client][i], client * kCallsEach + i);
}

TEST(ModuleThread, WhatTheWorkOrTheMakingThrowsReachesTheCaller) {
    ModuleThread<Owned> module([] { return std::make_unique<Owned>(); });
    EXPECT_THROW(module.Run([](Owned&) -> int { throw std::runtime_error("the work failed"); }), std::runtime_error);
    EXPECT_EQ(module.Run([](Owned&) { return 7; }), 7);  // and the thread goes on
    EXPECT_THROW(ModuleThread<Owned>([]() -> std::unique_ptr<Owned> { throw std::runtime_error("no module"); }),
                 std::runtime_error);
}

// What answered each request, in the order the answers came: "result N" or the stall's line.
struct Answers {
    std::vector<std::string> said;

    std::function<void(int)> Done() {
        return [this](int result) { said.push_back("result " + std::to_string(result)); };
    }
    std::function<void(const ModuleStall&)> Stalled() {
        return [this](const ModuleStall& stall) { said.push_back(stall.Line()); };
    }
};

TEST(ModuleRequests, AnswersEachRequestWithItsWorksResultInTheOrderAsked) {
    ModuleThread<Owned> module([] { return std::make_unique<Owned>(); });
    ModuleRequests<Owned> requests(module, std::chrono::seconds(60));
    boost::asio::io_context io;
    const auto strand = boost::asio::make_strand(io);
    Answers answers;
    for (int i = 1; i <= 4; ++i)
        requests.Ask<int>(strand, [i](Owned& owned) { owned.calls.push_back(i); return i * i; }, answers.Done(), answers.Stalled());
    io.run();  // until every request is answered
    EXPECT_EQ(answers.said, (std::vector<std::string>{"result 1", "result 4", "result 9", "result 16"}));
}

TEST(ModuleRequests, WhileACallDoesNotReturnEveryRequestIsToldWhereTheModuleIs) {
    ModuleThread<Owned> module([] { return std::make_unique<Owned>(); });
    ModuleRequests<Owned> requests(module, std::chrono::seconds(1));
    boost::asio::io_context io;
    const auto strand = boost::asio::make_strand(io);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Answers answers;

    // A needle callback that does not return until the test lets it, and a request behind it.
    requests.Ask<int>(strand, [released](Owned& owned) {
        gauge_host::ModuleActivity activity(gauge_host::ActivityKind::Module, "a needle's callback");
        released.wait();
        owned.calls.push_back(1);
        return 1;
    }, answers.Done(), answers.Stalled());
    requests.Ask<int>(strand, [](Owned& owned) { owned.calls.push_back(2); return 2; }, answers.Done(), answers.Stalled());
    io.run();
    // Asked while the module is stuck: told at once.
    ASSERT_TRUE(requests.Stall());
    requests.Ask<int>(strand, [](Owned& owned) { owned.calls.push_back(3); return 3; }, answers.Done(), answers.Stalled());
    io.restart();
    io.run();
    ASSERT_EQ(answers.said.size(), 3u);
    for (const std::string& said : answers.said) {
        EXPECT_TRUE(said.starts_with("the module has not returned from a needle's callback for ")) << said;
        EXPECT_TRUE(said.ends_with(" s")) << said;
    }

    // The module returns: the work that had not begun was dropped, and the next request is answered.
    release.set_value();
    module.Run([](Owned&) {});
    EXPECT_FALSE(requests.Stall());
    requests.Ask<int>(strand, [](Owned& owned) { owned.calls.push_back(4); return 4; }, answers.Done(), answers.Stalled());
    io.restart();
    io.run();
    EXPECT_EQ(answers.said.back(), "result 4");
    EXPECT_EQ(module.Run([](Owned& owned) { return owned.calls; }), (std::vector<int>{1, 4}));
}

TEST(ModuleStall, SaysWhereTheModuleIsAndForHowLong) {
    using gauge_host::ActivityKind;
    const struct {
        ModuleStall stall;
        const char* line;
    } kCases[] = {
        {{ActivityKind::Module, "a needle's callback", std::chrono::seconds(12)},
         "the module has not returned from a needle's callback for 12 s"},
        {{ActivityKind::Module, "a mouse handler", std::chrono::seconds(5)}, "the module has not returned from a mouse handler for 5 s"},
        {{ActivityKind::Host, "", std::chrono::seconds(7)}, "the bench has not finished its own work for 7 s"},
    };
    for (const auto& test : kCases) EXPECT_EQ(test.stall.Line(), test.line);
}

}  // namespace
