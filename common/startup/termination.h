// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so a program can save
// and close as it would at a session end instead of dying with its settings unsaved.
// The handler only writes the signal number to a pipe (async-signal-safe); the call
// runs from the event loop. After the first signal the default action is back, so a
// second one ends a program that does not manage to close. One per process.
class TerminationWatcher {
public:
    explicit TerminationWatcher(std::function<void(int signalNumber)> onSignal);
    ~TerminationWatcher();
    TerminationWatcher(const TerminationWatcher&) = delete;
    TerminationWatcher& operator=(const TerminationWatcher&) = delete;

    // False when the pipe could not be made; the signals then keep their default action.
    bool active() const { return notifier_ != nullptr; }

private:
    void drain();
    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
