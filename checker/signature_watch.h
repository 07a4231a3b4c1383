// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Waits, from the GUI thread and without blocking it, for a list's signature check that
// was still running when the file's digests were done: settled() comes once, with the
// check's result, or with Unreadable when GnuPG has not answered within
// listsig::kSignatureWait of the check's start (the check is then left to finish alone).

#include "list_signature.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <mutex>

class SignatureWatch : public QObject {
    Q_OBJECT
public:
    SignatureWatch(std::shared_ptr<listsig::Check> check, QObject* parent);
    ~SignatureWatch() override;
    const std::shared_ptr<listsig::Check>& check() const { return check_; }

signals:
    void settled(const listsig::ListSignature& signature);

private:
    Q_INVOKABLE void arrive();
    // The check's thread posts through this while the watch lives.
    struct Wake {
        std::mutex mu;
        SignatureWatch* watch = nullptr; // under mu
    };
    std::shared_ptr<listsig::Check> check_;
    std::shared_ptr<Wake> wake_;
    QTimer deadline_;
    bool done_ = false;
};
