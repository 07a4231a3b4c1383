// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch_window.h"

#include "appicon.h"
#include "dialogs.h"
#include "filesys.h"
#include "options_dialog.h"
#include "results_view.h"
#include "screen_reader.h"
#include "settings.h"
#include "thread_budget.h"
#include "focus_ring.h"
#include "palette.h"
#include "twips.h"
#include "window_topmost.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <optional>
#include <utility>

namespace {
QFont ButtonFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

QPushButton* MakeButton(QWidget* strip, const char* name, const QString& caption, int leftTwips, int widthTwips) {
    auto* button = new QPushButton(caption, strip);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(TwipsToPixels(leftTwips), TwipsToPixels(30), TwipsToPixels(widthTwips), TwipsToPixels(310));
    return button;
}

bool IsExactCtrlC(const QKeyEvent* key) { return key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier; }

// The form chosen now: a request keeps it whatever is chosen while it runs.
blocktext::Form CurrentForm() { return {ToolSettings.easyMode, ToolSettings.lowerMd5}; }
} // namespace

bool TwoColumnCJK(const QFont& font) {
    const QFontMetricsF fm(font);
    return qAbs(fm.horizontalAdvance(QStringLiteral("中")) - 2 * fm.horizontalAdvance(u'0')) < 0.5 &&
           qAbs(fm.horizontalAdvance(QStringLiteral("。")) - 2 * fm.horizontalAdvance(u'0')) < 0.5;
}

QFont ResultsFont() {
    static const char* const candidates[] = {"Noto Sans Mono CJK SC", "WenQuanYi Zen Hei Mono", "WenQuanYi Micro Hei Mono"};
    const QStringList families = QFontDatabase::families();
    std::optional<QFont> present;
    for (const char* name : candidates) {
        if (!families.contains(QLatin1String(name))) continue;
        QFont font{QString::fromLatin1(name)};
        font.setPointSize(12);
        if (TwoColumnCJK(font)) return font;
        // Micro Hei Mono draws Latin at 0.6 em: monospaced, but not quite two to one.
        if (!present) present = font;
    }
    if (present) return *present;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    return font;
}

QString BatchWindow::baseCaption() {
    return QStringLiteral("文件MD5计算工具 ") + pindlow_version::Major() + u'.' + pindlow_version::Minor();
}

QString BatchWindow::busyCaption() { return baseCaption() + QStringLiteral(" - 正在计算MD5..."); }

QString BatchWindow::aboutText() {
    return QStringLiteral("文件MD5计算工具 v") + pindlow_version::Major() + u'.' + pindlow_version::Minor() + u'.' +
           pindlow_version::Revision() + QStringLiteral("\r\n\r\n作者：Lemwick");
}

BatchWindow::BatchWindow(QWidget* parent) : QWidget(parent) {
    ExposeWindowToScreenReaders(this); // before anything tells a screen reader about the window
    setObjectName(QStringLiteral("BatchWindow"));
    setWindowTitle(QStringLiteral("文件MD5计算工具"));
    GiveIconAfterFirstFrame(this, AppIconId::Pindlow);
    resize(TwipsToPixels(8895), TwipsToPixels(4575));

    // Read-only, with a caret that the mouse and the keys (Ctrl+Home, Shift+Down, ...)
    // move and extend; it lays out only the lines on show, whatever a batch appends.
    box_ = new ResultsView(this);
    box_->setObjectName(QStringLiteral("txtMain"));
    box_->setGeometry(TwipsToPixels(120), TwipsToPixels(120), TwipsToPixels(8655), TwipsToPixels(3855));
    box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box_->setFont(ResultsFont());
    UseButtonFaceBase(box_);

    strip_ = new QWidget(this);
    strip_->setObjectName(QStringLiteral("picMain"));
    strip_->setGeometry(TwipsToPixels(1500), TwipsToPixels(4080), TwipsToPixels(6375), TwipsToPixels(420));

    openButton_ = MakeButton(strip_, "cmdOpen", QStringLiteral("打开文件..."), 120, 1335);
    optionsButton_ = MakeButton(strip_, "cmdSet", QStringLiteral("选项..."), 1560, 1095);
    clearButton_ = MakeButton(strip_, "cmdClear", QStringLiteral("清除"), 2760, 1095);
    copyButton_ = MakeButton(strip_, "cmdCopy", QStringLiteral("复制"), 3960, 1095);
    aboutButton_ = MakeButton(strip_, "cmdAbout", QStringLiteral("关于"), 5160, 1095);
    // 关于 kept the form's own font in the layout, drawn there like its neighbours' Tahoma
    // 8.25; the desktop's font would set it apart (and, larger, cut it).
    for (QPushButton* button : {openButton_, optionsButton_, clearButton_, copyButton_, aboutButton_})
        button->setFont(ButtonFont());
    openButton_->setDefault(true);
    describeControls();

    setTabOrder(box_, aboutButton_);
    setTabOrder(aboutButton_, optionsButton_);
    setTabOrder(optionsButton_, copyButton_);
    setTabOrder(copyButton_, clearButton_);
    setTabOrder(clearButton_, openButton_);
    box_->setFocus();

    connect(openButton_, &QPushButton::clicked, this, &BatchWindow::openFiles);
    connect(optionsButton_, &QPushButton::clicked, this, &BatchWindow::showOptions);
    connect(clearButton_, &QPushButton::clicked, this, &BatchWindow::clearResults);
    connect(copyButton_, &QPushButton::clicked, this, &BatchWindow::copyResults);
    connect(aboutButton_, &QPushButton::clicked, this, &BatchWindow::showAbout);

    // Outside dialogs Qt has no default button; Enter is routed here instead.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, this, &BatchWindow::pressEnter);
    }

    box_->installEventFilter(this);
    box_->viewport()->installEventFilter(this);

    queue_ = std::make_unique<BatchQueue>();
    connect(queue_.get(), &BatchQueue::blocksReady, this, &BatchWindow::appendBlocks);
    connect(queue_.get(), &BatchQueue::busyChanged, this,
            [this](bool busy) { setWindowTitle(busy ? busyCaption() : baseCaption()); });
    // The end of a batch changes only the caption, which screen readers do not speak.
    announcer_ = new Announcer(this);
    connect(queue_.get(), &BatchQueue::settled, this, [this](const QString& summary) {
        announcer_->announce(summary.isEmpty() ? QStringLiteral("完成") : summary);
    });
}

QString BatchWindow::lastAnnouncement() const { return announcer_->lastText(); }

void BatchWindow::describeControls() {
    // The buttons are named by their captions; the box has none, so it gets a name, and
    // each control says what it does.
    box_->setAccessibleName(QStringLiteral("MD5 计算结果"));
    box_->setAccessibleDescription(QStringLiteral("每个文件的路径、MD5 和大小；可拖入文件和文件夹"));
    openButton_->setAccessibleDescription(QStringLiteral("选择一个或多个文件计算 MD5"));
    optionsButton_->setAccessibleDescription(QStringLiteral("总在最前、简洁模式、小写 MD5 和右键菜单"));
    clearButton_->setAccessibleDescription(QStringLiteral("清除全部计算结果"));
    copyButton_->setAccessibleDescription(QStringLiteral("复制全部计算结果到剪贴板"));
    aboutButton_->setAccessibleDescription(QStringLiteral("版本和作者"));
    // The default button looks the same focused or not, and the read-only box shows no
    // focus of its own; the other buttons get the same ring so all stops look alike.
    for (QWidget* control : std::initializer_list<QWidget*>{box_, openButton_, optionsButton_, clearButton_,
                                                            copyButton_, aboutButton_})
        ShowFocus(control);
}

BatchWindow::~BatchWindow() {
    // The window goes first: stopping the workers waits for the reads in flight, a second
    // or two on a slow medium, which the kernel lets no one cut short.
    hide();
    queue_->cancel(); // nothing more reaches the box
    queue_.reset();   // stops and joins the workers
}

void BatchWindow::load() {
    setWindowTitle(baseCaption());
    // The box takes drops on its viewport; the other seven on themselves.
    for (QWidget* target : std::initializer_list<QWidget*>{box_, box_->viewport(), this, openButton_, optionsButton_,
                                                           clearButton_, copyButton_, aboutButton_, strip_}) {
        target->setAcceptDrops(true);
        if (target != box_ && target != box_->viewport()) target->installEventFilter(this);
    }
    SetTopmost(this, ToolSettings.alwaysOnTop);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
}

void BatchWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize outer = frameGeometry().size();
    const int clientW = width(), clientH = height();
    box_->move(TwipsToPixels(120), TwipsToPixels(120));
    if (outer.width() > TwipsToPixels(6000)) {
        box_->resize(clientW - TwipsToPixels(240), box_->height());
        strip_->move((clientW - strip_->width()) / 2, strip_->y());
    }
    if (outer.height() > TwipsToPixels(1500)) {
        box_->resize(box_->width(), clientH - TwipsToPixels(705));
        strip_->move(strip_->x(), clientH - TwipsToPixels(510));
    }
}

void BatchWindow::addFile(const QString& path) {
    queue_->addFile(NativePath(path), CurrentForm()); // opened by the path as given
}

void BatchWindow::addDrop(const QMimeData* drop) { queue_->addDrop(drop, CurrentForm()); }

void BatchWindow::addCheckList(const QString& path) {
    queue_->addCheckList(NativePath(path), CurrentForm()); // opened by the path as given
}

void BatchWindow::openFiles() {
    // The dialog's own loop runs while it is up; nothing is queued until it has answered.
    const QStringList chosen = dialogs::ShowOpenFiles(this, QStringLiteral("选择一个或多个文件"));
    if (chosen.isEmpty()) return;
    QByteArrayList paths;
    for (const QString& path : chosen) paths << NativePath(path);
    queue_->addFiles(paths, CurrentForm());
}

// The box keeps the caret, any selection and the lines on show where they are.
void BatchWindow::appendBlocks(const QByteArray& blocks) { box_->append(blocks); }

QString BatchWindow::results() const { return box_->text(u"\r\n"); }

void BatchWindow::pressEnter() {
    // A focused button takes Enter itself, as on a dialog; anywhere else it opens files.
    for (QPushButton* button : {openButton_, optionsButton_, clearButton_, copyButton_, aboutButton_}) {
        if (button->hasFocus()) {
            button->click();
            return;
        }
    }
    openButton_->click();
}

void BatchWindow::showOptions() {
    OptionsDialog dialog(this);
    dialog.exec();
}

void BatchWindow::clearResults() {
    // Empties what is shown; requests still running go on and append their later blocks.
    box_->clear();
    queue_->hashedFiles().clear();
}

void BatchWindow::copyResults() {
    if (box_->isEmpty()) return;
    QGuiApplication::clipboard()->setText(results());
}

void BatchWindow::showAbout() {
    dialogs::ShowMessage(this, aboutText(), kProgramTitle, dialogs::MsgIcon::Information);
}

// While the right button is down the clipboard is empty, and its text comes back on
// release unless something else was copied meanwhile.
void BatchWindow::holdClipboard() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* held = clipboard->mimeData();
    if (!held || !held->hasText()) return;
    savedClip_ = held->text();
    QGuiApplication::clipboard()->clear();
}

void BatchWindow::restoreClipboard() {
    if (savedClip_.isEmpty()) return;
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    if (now && now->hasText() && !now->text().isEmpty()) return;
    QGuiApplication::clipboard()->setText(savedClip_);
    savedClip_.clear();
}

void BatchWindow::showBoxMenu(const QPoint& globalPos) {
    QMenu* menu = box_->createStandardContextMenu(box_->viewport()->mapFromGlobal(globalPos));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The window's copy, the same as Ctrl+C's.
    if (QAction* copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"))) {
        disconnect(copy, &QAction::triggered, nullptr, nullptr);
        connect(copy, &QAction::triggered, box_, &ResultsView::copy);
    }
    menu->addSeparator();
    QAction* save = menu->addAction(QStringLiteral("保存为校验列表..."), this, &BatchWindow::saveChecksumList);
    save->setObjectName(QStringLiteral("saveList"));
    save->setEnabled(queue_->hashedFiles().count() > 0);
    menu->popup(globalPos);
}

bool BatchWindow::handleDrag(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->possibleActions() & Qt::CopyAction) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!(drop->possibleActions() & Qt::CopyAction)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        addDrop(drop->mimeData());
        return true;
    }
    default:
        return false;
    }
}

bool BatchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (handleDrag(event)) return true;
    if (watched == box_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Exact Ctrl+C (not with Shift or Alt) copies the selection, with CR LF line ends,
        // as the box's own copy keys do.
        if (IsExactCtrlC(key) || key->matches(QKeySequence::Copy)) {
            box_->copy();
            return true;
        }
        // Shift+F10, the menu key of keyboards without a Menu key, which Qt leaves to the
        // program: the menu opens at the caret, as the Menu key's does.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            showBoxMenu(box_->viewport()->mapToGlobal(box_->cursorRect().center()));
            return true;
        }
    }
    if (watched == box_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            holdClipboard();
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            restoreClipboard();
            // The menu opens on release, after the clipboard is back, so it can offer
            // nothing stale and a menu's own loop cannot swallow the release.
            showBoxMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        }
    }
    if ((watched == box_ || watched == box_->viewport()) && event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() != QContextMenuEvent::Mouse) showBoxMenu(menuEvent->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
