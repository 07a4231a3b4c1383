#include "frm_main.h"

#include "appicon.h"
#include "batch.h"
#include "dialogs.h"
#include "filesys.h"
#include "frm_set.h"
#include "mod_main.h"
#include "toolkit.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>

#include <optional>

namespace {
QFont ButtonFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

QPushButton* MakeButton(QWidget* strip, const char* name, const QString& caption, int leftTwips, int widthTwips) {
    auto* button = new QPushButton(caption, strip);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(Twips(leftTwips), Twips(30), Twips(widthTwips), Twips(310));
    return button;
}

bool IsExactCtrlC(const QKeyEvent* key) { return key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier; }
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

QString frm_Main::BaseCaption() {
    return QStringLiteral("文件MD5计算工具 ") + pindlow_version::Major() + u'.' + pindlow_version::Minor();
}

QString frm_Main::BusyCaption() { return BaseCaption() + QStringLiteral(" - 正在计算MD5..."); }

QString frm_Main::AboutText() {
    return QStringLiteral("文件MD5计算工具 v") + pindlow_version::Major() + u'.' + pindlow_version::Minor() + u'.' +
           pindlow_version::Revision() + QStringLiteral("\r\n\r\n作者：Lemwick");
}

frm_Main::frm_Main(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frm_Main"));
    setWindowTitle(QStringLiteral("文件MD5计算工具"));
    setWindowIcon(AppIcon(AppIconId::Pindlow));
    resize(Twips(8895), Twips(4575));

    txtMain = new QPlainTextEdit(this);
    txtMain->setObjectName(QStringLiteral("txtMain"));
    txtMain->setGeometry(Twips(120), Twips(120), Twips(8655), Twips(3855));
    txtMain->setReadOnly(true);
    // Read-only leaves only the mouse to select with; the caret and the keys that move
    // and extend it (Ctrl+Home, Shift+Down, ...) are wanted too.
    txtMain->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtMain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMain->setFont(ResultsFont());
    QPalette palette = txtMain->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    txtMain->setPalette(palette);

    picMain = new QWidget(this);
    picMain->setObjectName(QStringLiteral("picMain"));
    picMain->setGeometry(Twips(1500), Twips(4080), Twips(6375), Twips(420));

    cmdOpen = MakeButton(picMain, "cmdOpen", QStringLiteral("打开文件..."), 120, 1335);
    cmdSet = MakeButton(picMain, "cmdSet", QStringLiteral("选项..."), 1560, 1095);
    cmdClear = MakeButton(picMain, "cmdClear", QStringLiteral("清除"), 2760, 1095);
    cmdCopy = MakeButton(picMain, "cmdCopy", QStringLiteral("复制"), 3960, 1095);
    cmdAbout = MakeButton(picMain, "cmdAbout", QStringLiteral("关于"), 5160, 1095);
    for (QPushButton* button : {cmdOpen, cmdSet, cmdClear, cmdCopy}) button->setFont(ButtonFont());
    cmdOpen->setDefault(true);

    setTabOrder(txtMain, cmdAbout);
    setTabOrder(cmdAbout, cmdSet);
    setTabOrder(cmdSet, cmdCopy);
    setTabOrder(cmdCopy, cmdClear);
    setTabOrder(cmdClear, cmdOpen);
    txtMain->setFocus();

    connect(cmdOpen, &QPushButton::clicked, this, &frm_Main::cmdOpen_Click);
    connect(cmdSet, &QPushButton::clicked, this, &frm_Main::cmdSet_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frm_Main::cmdClear_Click);
    connect(cmdCopy, &QPushButton::clicked, this, &frm_Main::cmdCopy_Click);
    connect(cmdAbout, &QPushButton::clicked, this, &frm_Main::cmdAbout_Click);

    // Outside dialogs Qt has no default button; Enter is routed here instead.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, this, &frm_Main::PressEnter);
    }

    txtMain->installEventFilter(this);
    txtMain->viewport()->installEventFilter(this);
}

void frm_Main::Load() {
    setWindowTitle(BaseCaption());
    // The box takes drops on its viewport; the other seven on themselves.
    for (QWidget* target : std::initializer_list<QWidget*>{txtMain, txtMain->viewport(), this, cmdOpen, cmdSet,
                                                           cmdClear, cmdCopy, cmdAbout, picMain}) {
        target->setAcceptDrops(true);
        if (target != txtMain && target != txtMain->viewport()) target->installEventFilter(this);
    }
    SetTopmost(this, ToolSettings.AlwaysOnTop);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
}

void frm_Main::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize outer = frameGeometry().size();
    const int clientW = width(), clientH = height();
    txtMain->move(Twips(120), Twips(120));
    if (outer.width() > Twips(6000)) {
        txtMain->resize(clientW - Twips(240), txtMain->height());
        picMain->move((clientW - picMain->width()) / 2, picMain->y());
    }
    if (outer.height() > Twips(1500)) {
        txtMain->resize(txtMain->width(), clientH - Twips(705));
        picMain->move(picMain->x(), clientH - Twips(510));
    }
}

void frm_Main::AppendBlock(const QString& block) {
    strResults += block;
    // Only the new block goes into the document; the box keeps showing its start. The
    // caret and any selection stay where they were: text inserted at the caret would
    // carry it along, and the first block would leave it at the end, out of view.
    QTextCursor caret = txtMain->textCursor();
    const int anchor = caret.anchor(), position = caret.position();
    QTextCursor end(txtMain->document());
    end.movePosition(QTextCursor::End);
    QString shown = block;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    end.insertText(shown);
    if (caret.anchor() != anchor || caret.position() != position) {
        caret.setPosition(anchor);
        caret.setPosition(position, QTextCursor::KeepAnchor);
        txtMain->setTextCursor(caret);
    }
    txtMain->verticalScrollBar()->setValue(0);
}

frm_Main::~frm_Main() {
    pool_.reset(); // joins the workers before the window they report to goes
}

void frm_Main::Enqueue(const QString& path) {
    if (!pool_) {
        pool_ = std::make_unique<batchmd5::Pool>();
        // Workers only post; the blocks are built and appended on this thread.
        pool_->setNotify([this] { QMetaObject::invokeMethod(this, &frm_Main::CollectResults, Qt::QueuedConnection); });
    }
    pendingShown_.push_back({path, ToolSettings.EasyMode, ToolSettings.LowerMD5});
    pool_->enqueue(NativePath(path)); // opened by the path as given
}

void frm_Main::CollectResults() {
    // All blocks that are ready go into the box in one insertion.
    QString blocks;
    for (const batchmd5::Result& r : pool_ ? pool_->takeReady() : std::vector<batchmd5::Result>()) {
        const Pending given = pendingShown_.front();
        pendingShown_.pop_front();
        blocks += batch::ResultBlock(batch::ShownPath(given.path), batch::DigestText(r.digest, given.lowerMD5),
                                     batch::SizeText(r.size), given.easyMode);
    }
    if (!blocks.isEmpty()) AppendBlock(blocks);
    if (pendingShown_.empty() && batchDepth == 0 && windowTitle() != BaseCaption()) setWindowTitle(BaseCaption());
}

void frm_Main::BeginBatch() {
    if (batchDepth++ == 0) setWindowTitle(BusyCaption());
}

void frm_Main::EndBatch() {
    // The busy caption stays until the last block of the batch is in (CollectResults puts
    // the base caption back then).
    if (--batchDepth == 0) CollectResults();
}

void frm_Main::PressEnter() {
    // A focused button takes Enter itself, as on a dialog; anywhere else it opens files.
    for (QPushButton* button : {cmdOpen, cmdSet, cmdClear, cmdCopy, cmdAbout}) {
        if (button->hasFocus()) {
            button->click();
            return;
        }
    }
    cmdOpen->click();
}

void frm_Main::cmdSet_Click() {
    frm_Set dialog(this);
    dialog.exec();
}

void frm_Main::cmdClear_Click() {
    // Empties what is shown; a batch still running goes on and appends its later blocks.
    txtMain->clear();
    strResults.clear();
}

void frm_Main::cmdCopy_Click() {
    if (strResults.isEmpty()) return;
    QGuiApplication::clipboard()->setText(strResults);
}

void frm_Main::cmdAbout_Click() {
    mod_Dialog::ShowMessage(this, AboutText(), kProgramTitle, mod_Dialog::MsgIcon::Information);
}

void frm_Main::CopySelection() {
    QString selected = txtMain->textCursor().selectedText();
    if (selected.isEmpty()) return;
    // The document keeps paragraphs; the results keep CR LF.
    selected.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    QGuiApplication::clipboard()->setText(selected);
}

void frm_Main::HoldClipText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasText()) return;
    strSavedClip = data->text();
    QGuiApplication::clipboard()->clear();
}

void frm_Main::RestoreClipText() {
    if (strSavedClip.isEmpty()) return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasText() && !data->text().isEmpty()) return;
    QGuiApplication::clipboard()->setText(strSavedClip);
    strSavedClip.clear();
}

void frm_Main::ShowBoxMenu(const QPoint& globalPos) {
    QMenu* menu = txtMain->createStandardContextMenu(txtMain->viewport()->mapFromGlobal(globalPos));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The box's own copy would drop the CR of each line end.
    if (QAction* copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"))) {
        disconnect(copy, &QAction::triggered, nullptr, nullptr);
        connect(copy, &QAction::triggered, this, &frm_Main::CopySelection);
    }
    menu->popup(globalPos);
}

bool frm_Main::HandleDrag(QObject*, QEvent* event) {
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
        GetOleData(drop->mimeData());
        return true;
    }
    default:
        return false;
    }
}

bool frm_Main::eventFilter(QObject* watched, QEvent* event) {
    if (HandleDrag(watched, event)) return true;
    if (watched == txtMain && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Exact Ctrl+C (not with Shift or Alt) copies the selection. The box's own copy
        // keys would copy it with bare LF line ends, so they take this road too.
        if (IsExactCtrlC(key) || key->matches(QKeySequence::Copy)) {
            CopySelection();
            return true;
        }
    }
    if (watched == txtMain->viewport()) {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            HoldClipText();
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            RestoreClipText();
            // The menu opens on release, after the clipboard is back, so it can offer
            // nothing stale and a menu's own loop cannot swallow the release.
            ShowBoxMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        }
    }
    if ((watched == txtMain || watched == txtMain->viewport()) && event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() != QContextMenuEvent::Mouse) ShowBoxMenu(menuEvent->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
