// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "about_box.h"
#include "appicon.h"
#include "command_line.h"
#include "compare_dialog.h"
#include "crc32.h"
#include "dialogs.h"
#include "file_drop.h"
#include "filesys.h"
#include "hash.h"
#include "options_dialog.h"
#include "settings.h"
#include "textbytes.h"
#include "toolkit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSessionManager>
#include <QTextDocument>
#include <QVersionNumber>

namespace {

// ---------------------------------------------------------------------------------
// Layout, in twips (15 to the pixel). Positions are inside the parent control.
enum class Kind { Frame, Button, Label, Box, TextArea, Option, Picture, Strip };
enum Flag : unsigned { None = 0, AutoSize = 1, CopyTip = 2, Selected = 4 };

struct ControlRow {
    const char* parent; // "" for the window
    const char* name;
    Kind kind;
    const char* caption;
    int x, y, w, h;
    unsigned flags;
};

// The client area is 6855 x 3690 below a menu bar that is never shown; the bar's height
// (300) belongs to the client area, and the bottom row of buttons needs it.
constexpr int kClientWidth = 6855;
constexpr int kClientHeight = 3690 + 300;

// clang-format off
constexpr ControlRow kLayout[] = {
    {"",            "fraHash",       Kind::Frame,    "哈希值",          60,   60, 6735, 1515, None},
    {"",            "fraCalcText",   Kind::Frame,    "计算字符串哈希",  60, 1620, 6735, 1515, None},
    {"",            "fraCalcFile",   Kind::Frame,    "计算文件哈希",    60, 1620, 6735, 1515, None},
    {"",            "picProgress",   Kind::Strip,    "",                60, 3233, 5775,  195, None},
    {"",            "picMain",       Kind::Picture,  "",              5880, 3240,  915,  255, None},
    {"",            "cmdOpen",       Kind::Button,   "打开...",         60, 3600,  975,  315, None},
    {"",            "cmdCopy",       Kind::Button,   "复制",          1140, 3600,  975,  315, None},
    {"",            "cmdCompare",    Kind::Button,   "比较",          2220, 3600,  975,  315, None},
    {"",            "cmdSet",        Kind::Button,   "选项",          3300, 3600,  975,  315, None},
    {"",            "cmdType",       Kind::Button,   "计算字符串>",   4380, 3600, 1335,  315, None},
    {"",            "cmdAbout",      Kind::Button,   "关于",          5820, 3600,  975,  315, None},
    {"picMain",     "lblProgress",   Kind::Label,    "完成",           240,    0,  360,  180, AutoSize},

    {"fraHash",     "fraMain_0",     Kind::Frame,    "",               120,  210,  735,  375, None},
    {"fraMain_0",   "lblMain_0",     Kind::Label,    "MD5",            120,  120,  315,  195, AutoSize},
    {"fraHash",     "fraMain_1",     Kind::Frame,    "",               120,  570,  735,  375, None},
    {"fraMain_1",   "lblMain_1",     Kind::Label,    "SHA1",           120,  120,  390,  195, AutoSize},
    {"fraHash",     "fraMain_2",     Kind::Frame,    "",               120,  930,  975,  375, None},
    {"fraMain_2",   "lblMain_2",     Kind::Label,    "CRC32",          120,  120,  495,  195, AutoSize},
    {"fraHash",     "cmdMDType",     Kind::Button,   ">",              900,  300,  195,  285, None},
    {"fraHash",     "cmdSHAType",    Kind::Button,   ">",              900,  660,  195,  285, None},
    {"fraHash",     "txtMd5",        Kind::Box,      "",              1200,  300, 4995,  285, None},
    {"fraHash",     "txtSha1",       Kind::Box,      "",              1200,  660, 4995,  285, None},
    {"fraHash",     "txtCrc32",      Kind::Box,      "",              1200, 1020, 4995,  285, None},
    {"fraHash",     "cmdCopyHash_0", Kind::Button,   ">",             6240,  300,  315,  285, CopyTip},
    {"fraHash",     "cmdCopyHash_1", Kind::Button,   ">",             6240,  660,  315,  285, CopyTip},
    {"fraHash",     "cmdCopyHash_2", Kind::Button,   ">",             6240, 1020,  315,  285, CopyTip},

    {"fraCalcFile", "fraMain_3",     Kind::Frame,    "",               120,  210,  975,  375, None},
    {"fraMain_3",   "lblMain_3",     Kind::Label,    "文    件",         60,  120,  720,  180, AutoSize},
    {"fraCalcFile", "fraMain_4",     Kind::Frame,    "",               120,  570,  975,  375, None},
    {"fraMain_4",   "lblMain_4",     Kind::Label,    "创建时间",       120,  120,  720,  180, AutoSize},
    {"fraCalcFile", "fraMain_5",     Kind::Frame,    "",               120,  930,  975,  375, None},
    {"fraMain_5",   "lblMain_5",     Kind::Label,    "修改时间",       120,  120,  720,  180, AutoSize},
    {"fraCalcFile", "txtFileName",   Kind::Box,      "",              1200,  300, 5355,  285, None},
    {"fraCalcFile", "txtCreateTime", Kind::Box,      "",              1200,  660, 5355,  285, None},
    {"fraCalcFile", "txtModifyTime", Kind::Box,      "",              1200, 1020, 5355,  285, None},

    {"fraCalcText", "txtString",     Kind::TextArea, "",               120,  240, 6495,  915, None},
    {"fraCalcText", "cmdClear",      Kind::Button,   "清除",           120, 1200,  795,  255, None},
    {"fraCalcText", "cmdPaste",      Kind::Button,   "粘贴",          1020, 1200,  795,  255, None},
    {"fraCalcText", "optChar_0",     Kind::Option,   "ANSI",          2100, 1230,  795,  195, Selected},
    {"fraCalcText", "optChar_1",     Kind::Option,   "Unicode",       3060, 1230, 1035,  195, None},
};
// clang-format on

constexpr const char* kDigestBoxes[onepass::kSlots] = {"txtMd5", "txtSha1", "txtCrc32"};

constexpr const char* kMdItems[] = {"MD5", "MD4", "MD2"};
constexpr const char* kShaItems[] = {"SHA1", "SHA256", "SHA384", "SHA512"};

// The controls drawn flat, in the order they are flattened.
constexpr const char* kFlatControls[] = {
    "txtFileName", "txtMd5",  "txtSha1",       "txtCrc32",      "txtCreateTime", "txtModifyTime", "picProgress",
    "cmdOpen",     "cmdCopy", "cmdCompare",    "cmdSet",        "cmdAbout",      "cmdType",       "cmdClear",
    "cmdPaste",    "cmdCopyHash_0", "cmdCopyHash_1", "cmdCopyHash_2", "cmdMDType", "cmdSHAType",    "txtString"};

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A result box that can carry a ring in an outcome's colour around its text: the mark of
// the digest a checksum list was compared with. The ring is painted over the flat frame,
// so the box's own style sheet (which follows the palette) stays as it is.
class ResultBox final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    void setMark(std::optional<CheckOutcome> mark) {
        if (mark == mark_) return;
        mark_ = mark;
        update();
    }
    std::optional<CheckOutcome> mark() const { return mark_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        if (!mark_) return;
        const QColor ring = OutcomeColoursFor(*mark_, InheritedPalette(this)).ring;
        if (!ring.isValid()) return;
        QPainter painter(this);
        const QRect r = rect();
        constexpr int w = 2;
        painter.fillRect(QRect(r.left(), r.top(), r.width(), w), ring);
        painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), ring);
        painter.fillRect(QRect(r.left(), r.top(), w, r.height()), ring);
        painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), ring);
    }

private:
    std::optional<CheckOutcome> mark_;
};

CheckOutcome OutcomeOf(const ListCheck& check) {
    switch (check.verdict) {
    case ListCheck::Verdict::Match: return CheckOutcome::Match;
    case ListCheck::Verdict::Mismatch: return CheckOutcome::Mismatch;
    case ListCheck::Verdict::NotComputed: break;
    }
    return CheckOutcome::Unchecked;
}

// 相符, 不相符, or 未能校验 when the file's digest could not be had.
QString VerdictWord(const ListCheck& check) {
    switch (OutcomeOf(check)) {
    case CheckOutcome::Match: return QStringLiteral("相符");
    case CheckOutcome::Mismatch: return QStringLiteral("不相符");
    case CheckOutcome::Unchecked: break;
    }
    return QStringLiteral("未能校验");
}

QWidget* CreateControl(const ControlRow& row, QWidget* parent) {
    QWidget* w = nullptr;
    const QString caption = Text(row.caption);
    switch (row.kind) {
    case Kind::Frame: w = new QGroupBox(caption, parent); break;
    case Kind::Button: {
        auto* button = new QPushButton(caption, parent);
        button->setAutoDefault(false);
        if (row.flags & CopyTip) button->setToolTip(Text("复制"));
        w = button;
        break;
    }
    case Kind::Label: w = new QLabel(caption, parent); break;
    case Kind::Box: {
        auto* box = new ResultBox(parent);
        box->setReadOnly(true);
        UseButtonFaceBase(box);
        w = box;
        break;
    }
    case Kind::TextArea: {
        auto* area = new QPlainTextEdit(parent);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setTabChangesFocus(true);
        UseButtonFaceBase(area);
        w = area;
        break;
    }
    case Kind::Option: {
        auto* option = new QRadioButton(caption, parent);
        option->setChecked(row.flags & Selected);
        w = option;
        break;
    }
    case Kind::Picture: {
        auto* picture = new QFrame(parent);
        picture->setFrameShape(QFrame::StyledPanel);
        w = picture;
        break;
    }
    case Kind::Strip: {
        auto* strip = new ProgressPicture(parent);
        strip->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        w = strip;
        break;
    }
    }
    w->setObjectName(QLatin1String(row.name));
    w->setGeometry(TwipsToPixels(row.x), TwipsToPixels(row.y), TwipsToPixels(row.w), TwipsToPixels(row.h));
    if (row.flags & AutoSize) w->setProperty("autoSize", true);
    return w;
}

void FitAutoSizeLabels(QWidget* form) {
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->property("autoSize").toBool()) label->adjustSize();
}

void ToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

// The strip as the file job sees it. A file's read, before it draws anything, brings the
// file view to the front and clears the strip; a folder draws nothing, so dropping one
// leaves the window as it is.
class MainWindow::JobStrip final : public ProgressSink {
public:
    JobStrip(MainWindow& window, ProgressStrip& strip) : window_(window), strip_(strip) {}
    // Whether the next job reads a new file (or reads the shown one again).
    void expectNewFile(bool on) { fresh_ = on; }
    void SetProgressCaption(const QString& caption) override {
        begin();
        strip_.SetProgressCaption(caption);
    }
    void StartProgress(const QString& caption) override {
        begin();
        strip_.StartProgress(caption);
    }
    void ClearProgress() override {
        begin();
        strip_.ClearProgress();
    }
    void DrawProgress(double fraction) override {
        begin();
        strip_.DrawProgress(fraction);
    }
    void FillProgress() override {
        begin();
        strip_.FillProgress();
    }

private:
    void begin() {
        if (!fresh_) return;
        fresh_ = false;
        if (window_.stringView_) window_.switchToFileView();
        strip_.ClearProgress();
    }
    MainWindow& window_;
    ProgressStrip& strip_;
    bool fresh_ = false;
};

MainWindow::MainWindow(MainWindowSetup setup, QWidget* parent) : QWidget(parent), setup_(std::move(setup)) {
    if (!setup_.loadConfig) setup_.loadConfig = LoadConfig;
    if (!setup_.saveConfig) setup_.saveConfig = SaveConfig;
    // Queued: the window's close is still being handled when this is called.
    if (!setup_.quit)
        setup_.quit = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    ExposeAsWindow(this); // before anything tells a screen reader about the window
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Kestrune"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight));
    // After the first show: decoding the icon's PNGs and sending them to the X server
    // would otherwise come before the window is mapped, a good part of the start.
    QMetaObject::invokeMethod(
        this, [this] { setWindowIcon(AppIcon(AppIconId::Kestrune)); }, Qt::QueuedConnection);
    buildControls();
    connectHandlers();
    qApp->installEventFilter(this);
    // A session end goes ahead even during a read; saving the session's state
    // (saveStateRequest) is not an end and changes nothing.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { endSession(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { finishClose(); });
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    delete job_; // stops and joins its threads before the strip it draws on goes
    job_ = nullptr;
}

template <class T> T* MainWindow::control(const char* name) const {
    return findChild<T*>(QLatin1String(name));
}

void MainWindow::buildControls() {
    for (const ControlRow& row : kLayout) {
        QWidget* parent = *row.parent ? control<QWidget>(row.parent) : this;
        CreateControl(row, parent);
    }
    strip_ = std::make_unique<ProgressStrip>(control<ProgressPicture>("picProgress"), control<QWidget>("picMain"),
                                             control<QLabel>("lblProgress"));
    jobStrip_ = std::make_unique<JobStrip>(*this, *strip_);
    // The two algorithm menus exist only as pop-ups.
    auto buildMenu = [this](const char* name, const char* title, const char* itemName, const auto& items,
                            QList<QAction*>& actions) {
        auto* menu = new QMenu(QLatin1String(title), this);
        menu->setObjectName(QLatin1String(name));
        for (std::size_t i = 0; i < std::size(items); ++i) {
            QAction* action = menu->addAction(QLatin1String(items[i]));
            action->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(itemName)).arg(i));
            action->setCheckable(true);
            actions.append(action);
        }
        return menu;
    };
    mdMenu_ = buildMenu("mnuMDHash", "MDHash", "mnuMDType", kMdItems, mdItems_);
    shaMenu_ = buildMenu("mnuSHAHash", "SHAHash", "mnuSHAType", kShaItems, shaItems_);
    mdMenu_->setAccessibleName(QStringLiteral("MD 算法"));
    shaMenu_->setAccessibleName(QStringLiteral("SHA 算法"));

    // Names for the controls that show no caption of their own (or only ">"); the ones
    // that follow the window's state are set by describeControls.
    control<QWidget>("cmdMDType")->setAccessibleName(QStringLiteral("MD 算法"));
    control<QWidget>("cmdSHAType")->setAccessibleName(QStringLiteral("SHA 算法"));
    control<QWidget>("txtString")->setAccessibleName(QStringLiteral("字符串"));
    control<QWidget>("cmdCopy")->setAccessibleDescription(QStringLiteral("复制全部哈希值和文件信息"));
    control<QWidget>("optChar_0")->setAccessibleDescription(QStringLiteral("按 GBK 字节计算字符串"));
    control<QWidget>("optChar_1")->setAccessibleDescription(QStringLiteral("按 UTF-16LE 字节计算字符串"));
    control<QWidget>("picProgress")->setAccessibleName(QStringLiteral("进度"));
    for (const char* name : {"txtFileName", "txtCreateTime", "txtModifyTime"}) {
        // The row captions sit in frames of their own, so no buddy can name the boxes.
        const int row = name[3] == 'F' ? 3 : name[3] == 'C' ? 4 : 5;
        QString caption = control<QLabel>(QStringLiteral("lblMain_%1").arg(row).toLatin1().constData())->text();
        control<QWidget>(name)->setAccessibleName(caption.remove(QChar(u' ')));
    }

    // Tab goes row by row through the digests, then through the view in front, then
    // along the bottom row of buttons.
    QList<QWidget*> chain;
    for (const char* name : {"cmdMDType", "txtMd5", "cmdCopyHash_0", "cmdSHAType", "txtSha1", "cmdCopyHash_1",
                             "txtCrc32", "cmdCopyHash_2", "txtFileName", "txtCreateTime", "txtModifyTime", "txtString",
                             "cmdClear", "cmdPaste", "optChar_0", "optChar_1", "cmdOpen", "cmdCopy", "cmdCompare",
                             "cmdSet", "cmdType", "cmdAbout"})
        chain.append(control<QWidget>(name));
    for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

void MainWindow::describeControls() {
    const auto setName = [](QWidget* w, const QString& name) {
        if (w->accessibleName() != name) w->setAccessibleName(name);
    };
    const auto setDescription = [](QWidget* w, const QString& description) {
        if (w->accessibleDescription() != description) w->setAccessibleDescription(description);
    };
    const QString md = control<QLabel>("lblMain_0")->text();
    const QString sha = control<QLabel>("lblMain_1")->text();
    const QString crc = control<QLabel>("lblMain_2")->text();
    setDescription(control<QWidget>("cmdMDType"), QStringLiteral("当前: %1").arg(md));
    setDescription(control<QWidget>("cmdSHAType"), QStringLiteral("当前: %1").arg(sha));
    const QString rows[3] = {md, sha, crc};
    const char* const boxes[3] = {"txtMd5", "txtSha1", "txtCrc32"};
    for (int i = 0; i < 3; ++i) {
        setName(control<QWidget>(boxes[i]), rows[i]);
        setName(control<QWidget>(QStringLiteral("cmdCopyHash_%1").arg(i).toLatin1().constData()),
                QStringLiteral("复制 %1").arg(rows[i]));
    }
    // The size is in the frame's caption only.
    setDescription(control<QWidget>("txtFileName"), control<QGroupBox>("fraCalcFile")->title());
    setDescription(control<QWidget>("txtString"), control<QGroupBox>("fraCalcText")->title());
    auto* type = control<QPushButton>("cmdType");
    setName(type, type->text().remove(QChar(u'>')));
    markListDigest();
}

void MainWindow::markListDigest() {
    // The box showing the list's algorithm, once it shows the digest that was compared
    // (not while an algorithm change is still reading it, nor after the file changed).
    std::optional<onepass::Slot> marked;
    if (list_ && list_->verdict != ListCheck::Verdict::NotComputed) {
        marked = ShownSlotFor(list_->algorithm, AlgorithmFor(true, CheckerSettings.MDHashType),
                              AlgorithmFor(false, CheckerSettings.SHAHashType));
        if (marked && control<QLineEdit>(kDigestBoxes[*marked])->text().compare(list_->computed, Qt::CaseInsensitive) != 0)
            marked.reset();
    }
    for (int i = 0; i < onepass::kSlots; ++i) {
        auto* box = static_cast<ResultBox*>(control<QLineEdit>(kDigestBoxes[i]));
        const bool on = marked && int(*marked) == i;
        box->setMark(on ? std::optional<CheckOutcome>(OutcomeOf(*list_)) : std::nullopt);
        QString description;
        if (on)
            description = list_->verdict == ListCheck::Verdict::Match
                              ? QStringLiteral("与 %1 相符").arg(list_->listName)
                              : QStringLiteral("与 %1 不相符，列表中为 %2").arg(list_->listName, list_->expected);
        if (box->accessibleDescription() != description) box->setAccessibleDescription(description);
    }
}

void MainWindow::showListCaption() {
    if (!list_) return;
    strip_->ShowOutcome(QStringLiteral("完成 · %1 %2").arg(list_->listName, VerdictWord(*list_)), OutcomeOf(*list_));
}

void MainWindow::connectHandlers() {
    auto onClick = [this](const QString& name, auto handler) {
        connect(findChild<QAbstractButton*>(name), &QAbstractButton::clicked, this, handler);
    };
    onClick(QStringLiteral("cmdOpen"), [this] { openFile(); });
    onClick(QStringLiteral("cmdCopy"), [this] { copyReport(); });
    onClick(QStringLiteral("cmdCompare"), [this] { openCompare(); });
    onClick(QStringLiteral("cmdSet"), [this] { openOptions(); });
    onClick(QStringLiteral("cmdAbout"), [this] { openAbout(); });
    onClick(QStringLiteral("cmdType"), [this] { toggleView(); });
    onClick(QStringLiteral("cmdClear"), [this] { clearText(); });
    onClick(QStringLiteral("cmdPaste"), [this] { pasteText(); });
    onClick(QStringLiteral("cmdMDType"), [this] { showMdMenu(); });
    onClick(QStringLiteral("cmdSHAType"), [this] { showShaMenu(); });
    for (int i = 0; i < 3; ++i) onClick(QStringLiteral("cmdCopyHash_%1").arg(i), [this, i] { copyDigest(i); });
    for (int i = 0; i < 2; ++i) onClick(QStringLiteral("optChar_%1").arg(i), [this, i] { chooseEncoding(i); });
    for (int i = 0; i < mdItems_.size(); ++i)
        connect(mdItems_[i], &QAction::triggered, this, [this, i] { chooseMdAlgorithm(i); });
    for (int i = 0; i < shaItems_.size(); ++i)
        connect(shaItems_[i], &QAction::triggered, this, [this, i] { chooseShaAlgorithm(i); });
    connect(control<QPlainTextEdit>("txtString"), &QPlainTextEdit::textChanged, this, [this] {
        // Only a real change of the text counts.
        if (boxText() != hashedText_) hashText();
    });
}

void MainWindow::load() {
    commandLineFile_ = ResolveCommandLineFile(setup_.arguments, setup_.programFolder);
    setup_.loadConfig();
    applySettings();
    SetFormFont(this);
    FitAutoSizeLabels(this);
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    show();
    if (!commandLineFile_.isEmpty()) {
        hashFile(commandLineFile_);
    } else if (CheckerSettings.CalcString) {
        toggleView();
    }
}

void MainWindow::applySettings() {
    const QVersionNumber version = QVersionNumber::fromString(QLatin1String(KESTRUNE_VERSION_STR));
    setWindowTitle(QStringLiteral("Kestrune %1.%2").arg(version.majorVersion()).arg(version.minorVersion()));
    for (const char* name : kFlatControls) MakeFlat(control<QWidget>(name));
    showView(false);
    for (int i = 3; i <= 5; ++i) {
        auto* frame = control<QWidget>(QStringLiteral("fraMain_%1").arg(i).toLatin1().constData());
        auto* label = control<QLabel>(QStringLiteral("lblMain_%1").arg(i).toLatin1().constData());
        label->move((frame->width() - label->width()) / 2, label->y());
    }
    const int md = qBound(0, CheckerSettings.MDHashType, int(mdItems_.size()) - 1);
    const int sha = qBound(0, CheckerSettings.SHAHashType, int(shaItems_.size()) - 1);
    for (int i = 0; i < mdItems_.size(); ++i) mdItems_[i]->setChecked(i == md);
    for (int i = 0; i < shaItems_.size(); ++i) shaItems_[i]->setChecked(i == sha);
    control<QLabel>("lblMain_0")->setText(mdItems_[md]->text());
    control<QLabel>("lblMain_1")->setText(shaItems_[sha]->text());
    FitAutoSizeLabels(this);
    describeControls();
    control<QFrame>("picMain")->setFrameShape(QFrame::NoFrame);
    file_drop::Accept(this, [this](const QByteArray& path) { hashFile(path); });
    SetTopmost(this, CheckerSettings.AlwaysOnTop);
}

// --- the file job -------------------------------------------------------------------

bool MainWindow::deferWhileBusy(std::function<void()> action) {
    if (!isBusy()) return false;
    if (!closed_) pending_.append(std::move(action));
    return true;
}

void MainWindow::runPending() {
    // An action that starts a job leaves the rest for when that one ends.
    while (!isBusy() && !closed_ && !pending_.isEmpty()) pending_.takeFirst()();
}

void MainWindow::hashFile(const QString& path) { startFile({NativePath(path), path}); }

void MainWindow::hashFile(const QByteArray& nativePath) { startFile({nativePath, QFile::decodeName(nativePath)}); }

void MainWindow::startFile(const FileRequest& file) {
    if (closed_) return;
    if (deferWhileBusy([this, file] { startFile(file); })) return;
    jobFile_ = file;
    startJob(JobPurpose::File, file.native, {true, true, true});
}

void MainWindow::startJob(JobPurpose purpose, const QByteArray& path, std::array<bool, onepass::kSlots> want) {
    FileJobRequest request;
    request.path = path;
    request.md = AlgorithmFor(true, CheckerSettings.MDHashType);
    request.sha = AlgorithmFor(false, CheckerSettings.SHAHashType);
    request.want = want;
    request.lowerHash = CheckerSettings.LowerHash;
    request.mdCaption = control<QLabel>("lblMain_0")->text();
    // The outcome of the first read still holds for the shown file after an algorithm change.
    request.checkList = purpose == JobPurpose::File;
    purpose_ = purpose;
    jobStrip_->expectNewFile(purpose == JobPurpose::File);
    job_ = new FileJob(std::move(request), jobStrip_.get(), this);
    connect(job_, &FileJob::finished, this, &MainWindow::jobFinished);
    job_->start();
}

QString MainWindow::inShownCase(const QString& digest) const {
    // The case is the one set when the digest is shown, so a change saved in 选项 during
    // the read holds; "None" is the failure marker, not a digest.
    if (digest == QLatin1String("None")) return digest;
    return CheckerSettings.LowerHash ? digest.toLower() : digest.toUpper();
}

void MainWindow::jobFinished(const FileJobResult& result) {
    FileJob* job = job_;
    job_ = nullptr;
    job->deleteLater(); // it is still emitting
    if (closed_ || result.cancelled) return;
    switch (purpose_) {
    case JobPurpose::File:
        if (!result.folder) showFileResult(result);
        break;
    case JobPurpose::MdAgain:
    case JobPurpose::ShaAgain:
        control<QLineEdit>(purpose_ == JobPurpose::MdAgain ? "txtMd5" : "txtSha1")
            ->setText(inShownCase(result.digests[purpose_ == JobPurpose::MdAgain ? onepass::MD : onepass::SHA]));
        // The read drew over the outcome; it is the shown file's still.
        showListCaption();
        markListDigest();
        break;
    }
    runPending();
}

void MainWindow::showFileResult(const FileJobResult& result) {
    if (stringView_) switchToFileView();
    strip_->SetProgressCaption(QStringLiteral("完成"));
    control<QLineEdit>("txtMd5")->setText(inShownCase(result.digests[onepass::MD]));
    control<QLineEdit>("txtSha1")->setText(inShownCase(result.digests[onepass::SHA]));
    control<QLineEdit>("txtCrc32")->setText(inShownCase(result.digests[onepass::CRC]));
    control<QLineEdit>("txtFileName")->setText(jobFile_.shown);
    shownFile_ = jobFile_.native;
    control<QGroupBox>("fraCalcFile")
        ->setTitle(result.size < 0 ? QStringLiteral("计算文件哈希 [无法获取文件大小]")
                                   : QStringLiteral("计算文件哈希 [%1字节]").arg(result.size));
    control<QLineEdit>("txtCreateTime")->setText(result.created);
    control<QLineEdit>("txtModifyTime")->setText(result.modified);
    list_ = result.list;
    showListCaption();
    describeControls();
}

// --- views ------------------------------------------------------------------------

void MainWindow::showView(bool stringView) {
    auto* front = control<QWidget>(stringView ? "fraCalcText" : "fraCalcFile");
    auto* back = control<QWidget>(stringView ? "fraCalcFile" : "fraCalcText");
    // Group boxes do not paint their background, so the one behind is hidden, not only covered.
    back->hide();
    front->show();
    front->raise();
}

void MainWindow::switchToFileView() {
    control<QGroupBox>("fraCalcFile")->setTitle(QStringLiteral("计算文件哈希"));
    for (const char* name : {"txtMd5", "txtSha1", "txtCrc32", "txtFileName", "txtCreateTime", "txtModifyTime"})
        control<QLineEdit>(name)->clear();
    shownFile_.clear();
    list_.reset();
    control<QPushButton>("cmdType")->setText(QStringLiteral("计算字符串>"));
    showView(false);
    stringView_ = false;
    describeControls();
}

void MainWindow::switchToStringView() {
    list_.reset();
    control<QPushButton>("cmdType")->setText(QStringLiteral("计算文件>"));
    auto* text = control<QPlainTextEdit>("txtString");
    if (!boxText().isEmpty()) {
        text->clear(); // hashes the empty text through the change handler
    } else {
        hashText();
    }
    showView(true);
    strip_->ClearProgress();
    text->setFocus();
    stringView_ = true;
    describeControls();
}

void MainWindow::toggleView() {
    // Switching while a file is read would put its digests under the string view.
    if (deferWhileBusy([this] { toggleView(); })) return;
    if (stringView_) {
        switchToFileView();
    } else {
        switchToStringView();
    }
}

QString MainWindow::boxText() const {
    // The box's characters as they are (toPlainText would turn a no-break space into a
    // space); only its paragraph breaks become line feeds, the platform's line break.
    QString text = control<QPlainTextEdit>("txtString")->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QChar(u'\n'));
    return text;
}

void MainWindow::hashText() {
    const QString text = boxText();
    hashedText_ = text;
    control<QGroupBox>("fraCalcText")
        ->setTitle(QStringLiteral("计算字符串哈希 [%1字节,%2字]").arg(AnsiLength(text)).arg(text.size()));
    control<QLineEdit>("txtMd5")->setText(
        inShownCase(digests::HashString(text, true, CheckerSettings.MDHashType, useUnicode_)));
    control<QLineEdit>("txtSha1")->setText(
        inShownCase(digests::HashString(text, false, CheckerSettings.SHAHashType, useUnicode_)));
    control<QLineEdit>("txtCrc32")->setText(inShownCase(Crc32OfText(text, useUnicode_)));
    describeControls();
}

void MainWindow::chooseEncoding(int index) {
    useUnicode_ = index != 0;
    hashText();
}

void MainWindow::clearText() {
    auto* text = control<QPlainTextEdit>("txtString");
    text->clear();
    text->setFocus();
}

void MainWindow::pasteText() {
    const QString clip = QGuiApplication::clipboard()->text();
    if (!clip.isEmpty()) control<QPlainTextEdit>("txtString")->setPlainText(clip);
}

// --- files ------------------------------------------------------------------------

void MainWindow::openFile() {
    if (deferWhileBusy([this] { openFile(); })) return;
    const QString path = dialogs::ShowOpenFile(this, QStringLiteral("打开文件"));
    if (!path.isEmpty()) hashFile(path);
}

// --- algorithm menus and copying ---------------------------------------------------

void MainWindow::showMdMenu() { popUpMenu(mdMenu_, "cmdMDType"); }
void MainWindow::showShaMenu() { popUpMenu(shaMenu_, "cmdSHAType"); }

void MainWindow::popUpMenu(QMenu* menu, const char* buttonName) {
    const bool fromKeyboard = menuFromKeyboard_;
    menuFromKeyboard_ = false;
    if (!fromKeyboard) {
        menu->popup(QCursor::pos());
        return;
    }
    // The arrows start from the algorithm in use.
    QAction* current = nullptr;
    for (QAction* item : menu->actions())
        if (item->isChecked()) current = item;
    auto* button = control<QWidget>(buttonName);
    menu->popup(button->mapToGlobal(QPoint(0, button->height())), current);
    if (current) menu->setActiveAction(current);
}
void MainWindow::chooseMdAlgorithm(int index) { chooseAlgorithm(true, index); }
void MainWindow::chooseShaAlgorithm(int index) { chooseAlgorithm(false, index); }

void MainWindow::chooseAlgorithm(bool mdFamily, int index) {
    // Waits for a running file, so that label, check mark and digest always agree; the
    // menu has already moved its own mark, so put the marks back until then.
    if (deferWhileBusy([this, mdFamily, index] { chooseAlgorithm(mdFamily, index); })) {
        for (int i = 0; i < mdItems_.size(); ++i) mdItems_[i]->setChecked(i == CheckerSettings.MDHashType);
        for (int i = 0; i < shaItems_.size(); ++i) shaItems_[i]->setChecked(i == CheckerSettings.SHAHashType);
        return;
    }
    QList<QAction*>& items = mdFamily ? mdItems_ : shaItems_;
    if (index < 0 || index >= items.size()) return;
    (mdFamily ? CheckerSettings.MDHashType : CheckerSettings.SHAHashType) = index;
    auto* label = control<QLabel>(mdFamily ? "lblMain_0" : "lblMain_1");
    label->setText(items[index]->text());
    label->adjustSize();
    for (QAction* item : items) item->setChecked(false);
    items[index]->setChecked(true);
    describeControls();
    if (stringView_) {
        hashText();
    } else if (!control<QLineEdit>("txtFileName")->text().isEmpty()) {
        // The shown file is read again for the one digest; busy meanwhile, so a drop or a
        // second change waits for it.
        startJob(mdFamily ? JobPurpose::MdAgain : JobPurpose::ShaAgain, shownFile_, {mdFamily, !mdFamily, false});
    }
}

void MainWindow::copyReport() {
    const QString crlf = QStringLiteral("\r\n");
    auto box = [this](const char* name) { return control<QLineEdit>(name)->text(); };
    QString report = control<QLabel>("lblMain_0")->text() + QStringLiteral(": ") + box("txtMd5") + crlf +
                     control<QLabel>("lblMain_1")->text() + QStringLiteral(": ") + box("txtSha1") + crlf +
                     QStringLiteral("CRC32: ") + box("txtCrc32") + crlf;
    if (!stringView_) {
        report += QStringLiteral("文件: ") + box("txtFileName") + crlf;
        report += QStringLiteral("大小: ") + control<QGroupBox>("fraCalcFile")->title().mid(7) + crlf;
        report += QStringLiteral("创建时间: ") + box("txtCreateTime") + crlf;
        report += QStringLiteral("修改时间: ") + box("txtModifyTime") + crlf;
        if (list_) report += QStringLiteral("校验: %1 %2").arg(list_->listName, VerdictWord(*list_)) + crlf;
    }
    ToClipboard(report);
}

void MainWindow::copyDigest(int index) {
    const char* name = index == 0 ? "txtMd5" : index == 1 ? "txtSha1" : "txtCrc32";
    ToClipboard(control<QLineEdit>(name)->text());
}

// --- the three dialogs: opened over the window, which goes on meanwhile --------------

void MainWindow::openOptions() { OpenOptionsDialog(this); }
void MainWindow::openCompare() { OpenCompareDialog(this); }
void MainWindow::openAbout() { OpenAboutBox(this); }

// --- closing and keys ---------------------------------------------------------------

void MainWindow::endSession() {
    if (closed_) return;
    ending_ = true;
    close();
    finishClose(); // also when the window was never shown
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The user's close waits for no read: it is refused while one runs.
    if (isBusy() && !ending_) {
        event->ignore();
        return;
    }
    finishClose();
    event->accept();
}

void MainWindow::finishClose() {
    if (closed_) return;
    closed_ = true;
    pending_.clear();
    delete job_; // cancels the read and joins its threads
    job_ = nullptr;
    setup_.saveConfig();
    file_drop::Refuse(this);
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) dialog->close();
    setup_.quit();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // Space presses a focused button on its release and Enter, as on the platform this
        // window comes from, presses it at once; a menu button opened so drops its menu
        // below itself.
        auto* button = qobject_cast<QPushButton*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (button && button->window() == this && button->isEnabled() && key->modifiers() == Qt::NoModifier &&
            !key->isAutoRepeat()) {
            const bool menuButton = button->objectName() == QLatin1String("cmdMDType") ||
                                    button->objectName() == QLatin1String("cmdSHAType");
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (event->type() == QEvent::KeyRelease && key->key() == Qt::Key_Space && menuButton && button->isDown())
                menuFromKeyboard_ = true;
            if (event->type() == QEvent::KeyPress && enter) {
                menuFromKeyboard_ = menuButton;
                button->click();
                menuFromKeyboard_ = false;
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_F4 &&
            (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && widget &&
            widget->window() == this)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
