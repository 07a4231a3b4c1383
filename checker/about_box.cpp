// SPDX-License-Identifier: GPL-3.0-or-later
#include "about_box.h"

#include "settings.h"
#include "dialog_layout.h"
#include "dialogs.h"
#include "focus_ring.h"
#include "fonts.h"
#include "link_label.h"
#include "twips.h"
#include "window_topmost.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVersionNumber>

#include <algorithm>
#include <initializer_list>

namespace {
QLabel* MakeFrameLabel(QWidget* frame, const char* name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, frame);
    label->setObjectName(QLatin1String(name));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    label->setFont(font);
    PlaceAutoSize(label, left, top);
    return label;
}
// The copyright line and the address are build settings, and the fonts found here are
// often wider and taller than the layout's. Rather than cut a line, the frame grows until
// the widest has as much room on its right as all lines have on their left, and the box
// grows with it, keeping the layout's margins around the frame and the title; a title
// taller than its place pushes the frame and the button down.
void FitToText(QDialog* box, const QLabel* title, QFrame* frame, std::initializer_list<const QLabel*> lines,
               QWidget* button) {
    const int inside = frame->contentsRect().right() + 1;
    int widest = 0;
    for (const QLabel* line : lines) widest = std::max(widest, line->geometry().right() + 1);
    if (widest > inside) frame->resize(frame->width() + widest + TwipsToPixels(300) - inside, frame->height());
    const int width = std::max({box->width(), frame->geometry().right() + 1 + frame->x(),
                                title->geometry().right() + 1 + title->x()});
    const int drop = std::max(0, title->geometry().bottom() + 1 - frame->y());
    frame->move(frame->x(), frame->y() + drop);
    button->move(button->x(), button->y() + drop);
    if (width != box->width() || drop > 0) box->setFixedSize(width, box->height() + drop);
}
} // namespace

QString AboutVersionText(const QString& version) {
    const QVersionNumber number = QVersionNumber::fromString(version);
    return QStringLiteral("版本号: %1.%2.%3")
        .arg(number.majorVersion())
        .arg(number.minorVersion())
        .arg(number.microVersion());
}

AboutBox::AboutBox(QWidget* mainWindow) : QDialog(mainWindow) {
    setObjectName(QStringLiteral("aboutBox"));
    SetUpFixedDialog(this, true, QStringLiteral("关于"), 3375, 2280);

    title_ = new QLabel(QStringLiteral("Kestrune"), this);
    title_->setObjectName(QStringLiteral("Label2"));
    title_->setFont(QFont(QStringLiteral("Tahoma"), 24));
    PlaceAutoSize(title_, 300, 60);

    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("Frame1"));
    frame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame_->setFont(QFont(QStringLiteral("宋体"), 9));
    PlaceTwips(frame_, 60, 660, 3255, 1215);

    version_ = MakeFrameLabel(frame_, "lblVer", AboutVersionText(QStringLiteral(KESTRUNE_VERSION_STR)), 300, 240);
    date_ = MakeFrameLabel(frame_, "lblDate", QStringLiteral("2013.04.23"), 1740, 240);
    copyright_ = MakeFrameLabel(frame_, "lblCR", QStringLiteral(KESTRUNE_COPYRIGHT_STR), 300, 540);
    homeCaption_ = MakeFrameLabel(frame_, "Label1", QStringLiteral("HomePage:"), 300, 840);
    // The address takes the focus and opens with a click, Enter or Space; its blue is
    // lightened where the theme's window colour is too dark for it.
    link_ = new LinkLabel(QStringLiteral(KESTRUNE_HOMEPAGE_STR), frame_);
    link_->setObjectName(QStringLiteral("lblURL"));
    QFont linkFont(QStringLiteral("MS Sans Serif"));
    linkFont.setPointSizeF(8.25);
    linkFont.setUnderline(true);
    link_->setFont(linkFont);
    PlaceAutoSize(link_, 1200, 840);
    link_->setAccessibleDescription(QStringLiteral("主页, 在浏览器中打开"));
    link_->setOnActivate([this] { openHomePage(); });
    // Wider fallback fonts than the design's would put the link over its caption.
    link_->move(std::max(link_->x(), homeCaption_->geometry().right() + 1 + TwipsToPixels(60)), link_->y());

    // Orca reads a dialog's free-standing lines of three words or more as it opens: the
    // version line ("版本号: 0.1.0", two) carries its date in its name, so both are read.
    // No description: Orca would read it after those lines, each line a second time.
    version_->setAccessibleName(version_->text() + QLatin1Char(' ') + date_->text());

    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("cmdOk"));
    ok_->setFont(QFont(QStringLiteral("宋体"), 9));
    PlaceTwips(ok_, 1260, 1920, 975, 315);
    FitToText(this, title_, frame_, {version_, date_, copyright_, homeCaption_, link_}, ok_);
    FitCaptions(this);
    ok_->setDefault(true);
    // A default button looks the same with and without the focus.
    ShowFocus(ok_);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    ok_->move((width() - ok_->width()) / 2, ok_->y());
    SetTabChain({ok_, link_});
    ok_->setFocus();

    SetTopmost(this, CheckerSettings.alwaysOnTop);
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
    // No cancel button: Esc leaves the box open. The close box still closes it.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutBox::openHomePage() {
    // https, not http: the address is never fetched in the clear. Nothing is reported
    // when no browser takes it.
    dialogs::OpenUrl(QStringLiteral("https://") + link_->text());
}

AboutBox* OpenAboutBox(QWidget* mainWindow) {
    auto* box = new AboutBox(mainWindow);
    box->open();
    return box;
}
