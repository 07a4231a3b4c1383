// SPDX-License-Identifier: GPL-3.0-or-later
// The two pieces every pool and job share: results taken in order however the workers
// finish, and thread starts that may be refused.
#include "failing_starts.h"
#include "ordered_results.h"
#include "thread_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

// Eight workers fill 20,000 results in a shuffled order while the consumer takes what is
// ready whenever it is told: every result once, in order, and far fewer notifications
// than results, none of them while the consumer has not taken since the last one.
TEST(OrderedResults, InOrderWithOneNotificationPerCollection) {
    constexpr int kCount = 20000, kWorkers = 8;
    std::vector<int> order(kCount);
    for (int i = 0; i < kCount; ++i) order[std::size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    OrderedResults<int> results;
    std::atomic<int> pending{0}, notifies{0}, doubled{0};
    results.setNotify([&] {
        ++notifies;
        if (pending.exchange(1) != 0) ++doubled; // told again before it took
    });
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i; (i = next++) < kCount;) results.fill(order[std::size_t(i)], order[std::size_t(i)] * 3);
        });
    std::vector<int> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (int(got.size()) < kCount && std::chrono::steady_clock::now() < deadline) {
        if (pending.load() == 0) {
            std::this_thread::yield();
            continue;
        }
        pending = 0; // before taking: a result filled during the take must tell again
        for (int v : results.takeReady()) got.push_back(v);
    }
    for (auto& t : workers) t.join();
    ASSERT_EQ(int(got.size()), kCount);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[std::size_t(i)], i * 3) << i;
    EXPECT_EQ(results.taken(), kCount);
    EXPECT_EQ(doubled.load(), 0);
    EXPECT_GE(notifies.load(), 1);
    EXPECT_LT(notifies.load(), kCount);
}

// A result that is not next in order tells nobody; the one that is tells once.
TEST(OrderedResults, OnlyTheNextInOrderNotifies) {
    OrderedResults<int> results;
    int notifies = 0;
    results.setNotify([&] { ++notifies; });
    results.fill(2, 20);
    results.fill(1, 10);
    EXPECT_EQ(notifies, 0);
    EXPECT_TRUE(results.takeReady().empty());
    results.fill(0, 0);
    results.fill(3, 30); // still not taken: no second notification
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(results.takeReady(), (std::vector<int>{0, 10, 20, 30}));
    results.fill(4, 40);
    EXPECT_EQ(notifies, 2);
}

// Which starts a refusal fails, by mask; a refused start runs nothing, and the detached
// form then runs its body on the caller.
struct RefusalCase {
    const char* name;
    unsigned mask;
    std::vector<bool> started; // for starts 0, 1, 2, ...
};

class StartRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StartRefusals, RefusedStartsRunNothingTheOthersRun) {
    const RefusalCase& c = GetParam();
    const FailingStarts failing(c.mask);
    std::atomic<int> ran{0};
    for (std::size_t n = 0; n < c.started.size(); ++n) {
        std::optional<std::thread> t = TryStartThread([&] { ++ran; });
        EXPECT_EQ(bool(t), bool(c.started[n])) << "start " << n;
        if (t) t->join();
    }
    EXPECT_EQ(ran.load(), int(std::count(c.started.begin(), c.started.end(), true)));
    EXPECT_EQ(failing.asked(), int(c.started.size()));
}

INSTANTIATE_TEST_SUITE_P(Masks, StartRefusals,
                         ::testing::Values(RefusalCase{"None", 0u, {true, true, true}},
                                           RefusalCase{"First", 1u, {false, true, true}},
                                           RefusalCase{"SecondAndThird", 6u, {true, false, false, true}},
                                           RefusalCase{"All", ~0u, {false, false, false}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RunDetachedOrHere, OnItsOwnThreadOrOnTheCallersWhenRefused) {
    const std::thread::id caller = std::this_thread::get_id();
    for (const bool refused : {false, true}) {
        std::optional<FailingStarts> failing;
        if (refused) failing.emplace(~0u);
        std::atomic<bool> done{false};
        std::thread::id where;
        std::mutex mu;
        RunDetachedOrHere([&] {
            std::lock_guard lock(mu);
            where = std::this_thread::get_id();
            done = true;
        });
        if (refused) {
            EXPECT_TRUE(done.load()) << "run before the call returned";
        }
        while (!done) std::this_thread::yield();
        std::lock_guard lock(mu);
        EXPECT_EQ(where == caller, refused);
    }
}

} // namespace
