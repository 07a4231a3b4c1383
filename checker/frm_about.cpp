#include "frm_about.h"

#include "config.h"
#include "dialogform.h"
#include "dialogs.h"
#include "secondary_windows.h"
#include "toolkit.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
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
    if (widest > inside) frame->resize(frame->width() + widest + Twips(300) - inside, frame->height());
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

frm_About::frm_About(QWidget* mainWindow) : QDialog(mainWindow) {
    setObjectName(QStringLiteral("frm_About"));
    SetUpFixedDialog(this, true, QStringLiteral("关于"), 3375, 2280);

    Label2 = new QLabel(QStringLiteral("Kestrune"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(QFont(QStringLiteral("Tahoma"), 24));
    PlaceAutoSize(Label2, 300, 60);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Frame1->setFont(QFont(QStringLiteral("宋体"), 9));
    PlaceTwips(Frame1, 60, 660, 3255, 1215);

    lblVer = MakeFrameLabel(Frame1, "lblVer", AboutVersionText(QStringLiteral(KESTRUNE_VERSION_STR)), 300, 240);
    lblDate = MakeFrameLabel(Frame1, "lblDate", QStringLiteral("2013.04.23"), 1740, 240);
    lblCR = MakeFrameLabel(Frame1, "lblCR", QStringLiteral(KESTRUNE_COPYRIGHT_STR), 300, 540);
    Label1 = MakeFrameLabel(Frame1, "Label1", QStringLiteral("HomePage:"), 300, 840);
    lblURL = MakeFrameLabel(Frame1, "lblURL", QStringLiteral(KESTRUNE_HOMEPAGE_STR), 1200, 840);
    // The address is shown as plain text: a link label of Qt would open it by itself.
    lblURL->setTextFormat(Qt::PlainText);
    QFont linkFont = lblURL->font();
    linkFont.setUnderline(true);
    lblURL->setFont(linkFont);
    QPalette linkPalette = lblURL->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblURL->setPalette(linkPalette);
    lblURL->setCursor(Qt::PointingHandCursor);
    lblURL->adjustSize();
    // Wider fallback fonts than the design's would put the link over its caption.
    lblURL->move(std::max(lblURL->x(), Label1->geometry().right() + 1 + Twips(60)), lblURL->y());
    lblURL->installEventFilter(this);

    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setFont(QFont(QStringLiteral("宋体"), 9));
    PlaceTwips(cmdOk, 1260, 1920, 975, 315);
    FitToText(this, Label2, Frame1, {lblVer, lblDate, lblCR, Label1, lblURL}, cmdOk);
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);
    cmdOk->move((width() - cmdOk->width()) / 2, cmdOk->y());
    cmdOk->setFocus();

    SetTopmost(this, CheckerSettings.AlwaysOnTop);
}

bool frm_About::eventFilter(QObject* watched, QEvent* event) {
    // A click is a left press and release both on the label.
    if (watched == lblURL && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && lblURL->rect().contains(mouse->position().toPoint())) {
            lblURL_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frm_About::keyPressEvent(QKeyEvent* event) {
    // No cancel button: Esc leaves the box open. The close box still closes it.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frm_About::lblURL_Click() {
    // https, not http: the address is never fetched in the clear. Nothing is reported
    // when no browser takes it.
    mod_Dialog::OpenUrl(QStringLiteral("https://") + lblURL->text());
}

void OpenAboutBox(QWidget* mainWindow) {
    frm_About box(mainWindow);
    box.exec();
}
