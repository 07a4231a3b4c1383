// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <functional>

// A link drawn as underlined text that takes the focus (Tab, click) and opens with a
// click, Enter or Space, and is exposed to screen readers as a link with a press action.
// Its colour is ReadableLinkColour of the palette around it, followed on theme changes.
class LinkLabel : public QLabel {
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);
    void setOnActivate(std::function<void()> onActivate) { onActivate_ = std::move(onActivate); }
    // What a click, Enter, Space and the screen reader's press action do.
    void activate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onActivate_;
};
