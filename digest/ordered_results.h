// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Results numbered 0, 1, 2, ... that workers finish in any order and one consumer takes
// strictly in that order. notify runs on the worker whose result makes the next one in
// order ready, and then not again until the consumer has taken what was ready, so a
// thousand small files wake the consumer a few times, not a thousand; it runs with no
// lock held and must only post (never take itself).
template <class T>
class OrderedResults {
public:
    OrderedResults() = default;
    OrderedResults(const OrderedResults&) = delete;
    OrderedResults& operator=(const OrderedResults&) = delete;

    void setNotify(std::function<void()> notify) {
        std::lock_guard lock(mu_);
        notify_ = std::move(notify);
    }

    // Result number seq, which no earlier call gave and which is not taken yet.
    void fill(std::int64_t seq, T value) {
        std::function<void()> notify;
        {
            std::lock_guard lock(mu_);
            const std::size_t at = std::size_t(seq - taken_);
            if (slots_.size() <= at) slots_.resize(at + 1);
            slots_[at].emplace(std::move(value));
            if (notified_ || !slots_.front() || !notify_) return;
            notified_ = true;
            notify = notify_;
        }
        notify();
    }

    // Every result ready from the next one in order on, removed.
    std::vector<T> takeReady() { return takeReady(SIZE_MAX, nullptr); }
    // At most max of them; *more (when given) says whether further ones were ready. A
    // consumer that leaves some behind comes back for them itself: notify runs again only
    // once a result becomes ready after this.
    std::vector<T> takeReady(std::size_t max, bool* more) {
        std::vector<T> out;
        std::lock_guard lock(mu_);
        while (!slots_.empty() && slots_.front() && out.size() < max) {
            out.push_back(std::move(*slots_.front()));
            slots_.pop_front();
            ++taken_;
        }
        if (more) *more = !slots_.empty() && slots_.front();
        notified_ = false;
        return out;
    }

    // How many have been taken: the number of the next result takeReady gives.
    std::int64_t taken() const {
        std::lock_guard lock(mu_);
        return taken_;
    }

private:
    mutable std::mutex mu_;
    std::deque<std::optional<T>> slots_; // slots_[i] holds result taken_ + i
    std::int64_t taken_ = 0;
    bool notified_ = false;
    std::function<void()> notify_;
};
