// SPDX-License-Identifier: GPL-3.0-or-later
#include "thread_start.h"

#include "thread_budget.h"

#include <memory>
#include <mutex>
#include <new>
#include <system_error>

namespace {

std::mutex refusalMu;
std::function<bool(int)> refusal; // under refusalMu; empty: nothing refused
int askedCount = 0;               // under refusalMu

bool Refused() {
    std::lock_guard lock(refusalMu);
    if (!refusal) return false;
    return refusal(askedCount++);
}

// ---- admission: the one place that decides whether one more thread may start ----
// Every start of every pool and job asks here before the thread is made. A process-wide
// limit (the threads the kernel will still let start, less a reserve for the toolkit's
// own: a paint that cannot start its thread hangs for good) is checked here and nowhere
// else.
bool Admit() { return !Refused() && threadbudget::Affordable(1) > 0; }

} // namespace

std::optional<std::thread> TryStartThread(std::function<void()> body) {
    if (!Admit()) return std::nullopt;
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error&) {
        // EAGAIN: out of threads or processes for now.
    } catch (const std::bad_alloc&) {
        // No memory for the thread's state.
    }
    return std::nullopt;
}

void RunDetachedOrHere(std::function<void()> body) {
    // Shared, so that the body is still here to run when no thread took it.
    auto shared = std::make_shared<std::function<void()>>(std::move(body));
    if (std::optional<std::thread> t = TryStartThread([shared] { (*shared)(); })) {
        t->detach();
        return;
    }
    (*shared)();
}

ThreadStartRefusal::ThreadStartRefusal(std::function<bool(int n)> refuse) {
    std::lock_guard lock(refusalMu);
    refusal = std::move(refuse);
    askedCount = 0;
}

ThreadStartRefusal::~ThreadStartRefusal() {
    std::lock_guard lock(refusalMu);
    refusal = nullptr;
}

int ThreadStartRefusal::asked() const {
    std::lock_guard lock(refusalMu);
    return askedCount;
}
