// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Guards the construction of the QApplication. When no window system can be reached
// (no X server or Wayland compositor, over ssh or from cron) Qt reports a fatal error and
// aborts; while a DisplayCheck is armed that becomes one line on stderr naming what is
// missing, and exit status 1. Qt's other messages of that time are held back and handed
// on once the application is up, so a failed start prints only the one line.
//
//     DisplayCheck check("kestrune");
//     QApplication app(argc, argv);
//     check.passed();
class DisplayCheck {
public:
    explicit DisplayCheck(const char* program);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // The window system is up: hands on the held messages and puts Qt's previous message
    // handler back. The destructor does the same if this was not called.
    void passed();

private:
    bool armed_ = true;
};
