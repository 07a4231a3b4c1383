// SPDX-License-Identifier: GPL-3.0-or-later
#include "signature_watch.h"

#include <QMetaObject>

// Brings the end of a signature check from the thread that reports it to the watch's own thread.
// The check's callback and the deadline timer both lead to arrive, which emits settled for the
// first conclusive call and ignores later ones. The destructor cuts the callback off through the
// shared Wake.
SignatureWatch::SignatureWatch(std::shared_ptr<listsig::Check> check, QObject* parent)
    : QObject(parent), check_(std::move(check)), wake_(std::make_shared<Wake>()) {
    wake_->watch = this;
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &SignatureWatch::arrive);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        check_->started() + listsig::kSignatureWait - std::chrono::steady_clock::now());
    // With the wait already used up, 0 still goes through the event loop, so the creator has time
    // to connect to settled.
    deadline_.start(std::max(left, std::chrono::milliseconds(0)));
    check_->setOnDone([wake = wake_] {
        std::lock_guard lock(wake->mu);
        // Posted with the lock held, so the destructor cannot clear the pointer and go on between
        // the test and the call.
        if (wake->watch) QMetaObject::invokeMethod(wake->watch, "arrive", Qt::QueuedConnection);
    });
}

SignatureWatch::~SignatureWatch() {
    {
        std::lock_guard lock(wake_->mu);
        wake_->watch = nullptr;
    }
    check_->forget();
}

void SignatureWatch::arrive() {
    if (done_) return;
    std::optional<listsig::ListSignature> s = check_->result();
    if (!s) {
        // No result while the timer runs means keep waiting. A single-shot timer is already
        // inactive when its timeout arrives, so that call goes on to Unreadable.
        if (deadline_.isActive()) return;
        s.emplace();
        s->status = listsig::Status::Unreadable;
        s->detail = "no answer from GnuPG in time";
    }
    done_ = true;
    deadline_.stop();
    emit settled(*s);
}
