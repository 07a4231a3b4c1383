/*
 * Runs the main window, which shows three digests of either a file or a typed string, with menus
 * to change the MD and SHA algorithm. The controls come from one table and are found again by
 * object name. A file goes through CalcFile and RunDigests, where worker threads hash it while a
 * local event loop keeps the window alive; a string goes through Recalculate, directly on this
 * thread. Because events still arrive during a read, bBusy marks it, DeferWhileBusy queues actions
 * that must wait, and RunPending runs them afterwards. Closing passes through FinishClose, whose
 * closed_ flag stops both the queue and a running read. The constructor only builds and connects;
 * Form_Load must follow to load the settings and show the window.
 */
#include "frm_main.h"

#include "appicon.h"
#include "cmdline.h"
#include "config.h"
#include "crc32.h"
#include "dialogs.h"
#include "dragfile.h"
#include "filesys.h"
#include "hash.h"
#include "onepass.h"
#include "paths.h"
#include "secondary_windows.h"
#include "textbytes.h"
#include "toolkit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QVersionNumber>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------------
// Layout, in twips (15 to the pixel). Positions are inside the parent control.
enum class Kind { Frame, Button, Label, Box, TextArea, Option, Picture, Strip };
// Bit values, so a row can combine several with |.
enum Flag : unsigned { None = 0, AutoSize = 1, CopyTip = 2, Selected = 4 };

// One control of the window. A row must come after the row of its parent, because BuildControls
// looks the parent up by name among the controls already made. The name is also how the rest of
// the code reaches the control, so it has to be unique.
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

constexpr const char* kMdItems[] = {"MD5", "MD4", "MD2"};
// In this list and the MD one, an item's position is the number kept in CheckerSettings and passed
// on to the hash code. Reordering the items would change what a stored setting selects.
constexpr const char* kShaItems[] = {"SHA1", "SHA256", "SHA384", "SHA512"};

// The controls InitSet flattens, in its order.
constexpr const char* kFlatControls[] = {
    "txtFileName", "txtMd5",  "txtSha1",       "txtCrc32",      "txtCreateTime", "txtModifyTime", "picProgress",
    "cmdOpen",     "cmdCopy", "cmdCompare",    "cmdSet",        "cmdAbout",      "cmdType",       "cmdClear",
    "cmdPaste",    "cmdCopyHash_0", "cmdCopyHash_1", "cmdCopyHash_2", "cmdMDType", "cmdSHAType",    "txtString"};

// Rounds to the nearest pixel: 3233 twips give 3240 / 15 = 216, where plain division would give
// 215. Meant for values from zero up, as integer division rounds negative ones toward zero.
int Px(int twips) { return (twips + 7) / 15; }

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Locked, button-face text boxes: read-only, still selectable and copyable.
void MakeFaceBox(QWidget* box) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
}

// Makes the widget for a row, owned by its parent through Qt. The row's size holds until something
// resizes the control; labels flagged AutoSize carry a property by which FitAutoSizeLabels finds
// them later.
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
        auto* box = new QLineEdit(parent);
        box->setReadOnly(true);
        MakeFaceBox(box);
        w = box;
        break;
    }
    case Kind::TextArea: {
        auto* area = new QPlainTextEdit(parent);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab leaves the text area instead of typing a tab character into it.
        area->setTabChangesFocus(true);
        MakeFaceBox(area);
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
    w->setGeometry(Px(row.x), Px(row.y), Px(row.w), Px(row.h));
    if (row.flags & AutoSize) w->setProperty("autoSize", true);
    return w;
}

// Must run again after each change of font or of many captions, since a label keeps its old size
// until asked to adjust. The left edge stays where it is, so a label grows to the right.
void FitAutoSizeLabels(QWidget* form) {
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->property("autoSize").toBool()) label->adjustSize();
}

enum class FileTimeKind { Birth, LastWrite };

// Gives the file's birth or last-write time as text, or "None" when it can't be had. A path with a
// zero byte is turned away because open() would stop at that byte and look at a different file.
// O_NONBLOCK keeps the call from hanging on a named pipe that has no writer.
QString FileTimeText(const QByteArray& native, FileTimeKind kind) {
    if (native.isEmpty() || native.contains('\0')) return QStringLiteral("None");
    // Opened, not just looked up, so that a file we may not read shows no times either.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return QStringLiteral("None");
    struct statx sx {};
    const unsigned mask = kind == FileTimeKind::Birth ? STATX_BTIME : STATX_MTIME;
    // A successful statx may still lack the field: not every file system records a birth time. The
    // returned mask tells whether the time was filled in; without that test a missing one would
    // read as 1970.
    const bool ok = ::statx(fd, "", AT_EMPTY_PATH, mask, &sx) == 0 && (sx.stx_mask & mask);
    ::close(fd);
    if (!ok) return QStringLiteral("None");
    const statx_timestamp& t = kind == FileTimeKind::Birth ? sx.stx_btime : sx.stx_mtime;
    return FormatFileTime(FileTimeFromUnix(t.tv_sec, t.tv_nsec));
}

} // namespace

QByteArray CommandLineFile(const QByteArrayList& arguments, const QString& programFolder) {
    return ResolveCommandLineFile(arguments, programFolder);
}

// Converts a Unix time to a count of 100-nanosecond steps since 1601. Unix second 1 with 250 ns
// gives 11644473601 * 10000000 + 2; the last 50 ns are dropped. Times before 1601 become 0, which
// FormatFileTime shows as "None".
quint64 FileTimeFromUnix(qint64 seconds, qint64 nanoseconds) {
    constexpr qint64 kEpochGap = 11644473600; // seconds from 1601-01-01 to 1970-01-01
    const qint64 since1601 = seconds + kEpochGap;
    if (since1601 < 0) return 0;
    return quint64(since1601) * 10000000u + quint64(nanoseconds / 100);
}

// Reverses FileTimeFromUnix to whole seconds, cutting off the fraction, and shows local time. As 0
// means no time here, the very first instant of 1601 also reads "None".
QString FormatFileTime(quint64 fileTime) {
    if (fileTime == 0) return QStringLiteral("None");
    const qint64 seconds = qint64(fileTime / 10000000u) - 11644473600;
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString GetCreateTime(const QByteArray& nativePath) { return FileTimeText(nativePath, FileTimeKind::Birth); }
QString GetModifyTime(const QByteArray& nativePath) { return FileTimeText(nativePath, FileTimeKind::LastWrite); }

// ---------------------------------------------------------------------------------

frm_Main::frm_Main(MainWindowSetup setup, QWidget* parent) : QWidget(parent), setup_(std::move(setup)) {
    // The caller may supply its own load and save functions; an empty one falls back to the
    // regular settings.
    if (!setup_.loadConfig) setup_.loadConfig = LoadConfig;
    if (!setup_.saveConfig) setup_.saveConfig = SaveConfig;
    setObjectName(QStringLiteral("frm_Main"));
    setWindowTitle(QStringLiteral("Kestrune"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(Px(kClientWidth), Px(kClientHeight));
    setWindowIcon(AppIcon(AppIconId::Kestrune));
    // The order matters: ConnectHandlers looks up the buttons and walks the menu actions that
    // BuildControls makes.
    BuildControls();
    ConnectHandlers();
    // Installed on the application, so eventFilter sees the events of other windows too and has to
    // sort out its own.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SessionEnding(); });
    // Covers a quit that sends this window no close event. After a normal close FinishClose has
    // already run and returns at once.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { FinishClose(); });
}

frm_Main::~frm_Main() = default;

// Searches children at any depth. The name must be one from kLayout and T must fit the widget its
// kind creates; otherwise the result is null, and callers use it directly.
template <class T> T* frm_Main::control(const char* name) const {
    return findChild<T*>(QLatin1String(name));
}

void frm_Main::BuildControls() {
    for (const ControlRow& row : kLayout) {
        QWidget* parent = *row.parent ? control<QWidget>(row.parent) : this;
        CreateControl(row, parent);
    }
    // Needs the three progress controls, so it follows the loop that creates them.
    strip_ = std::make_unique<ProgressStrip>(control<ProgressPicture>("picProgress"), control<QWidget>("picMain"),
                                             control<QLabel>("lblProgress"));
    // The two algorithm menus exist only as pop-ups.
    auto buildMenu = [this](const char* name, const char* title, const char* itemName, const auto& items,
                            QList<QAction*>& actions) {
        // Fills a menu and the matching action list in step, so that position i in the list is
        // item i of the table, which is the index the click handlers pass on.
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
    mnuMDHash = buildMenu("mnuMDHash", "MDHash", "mnuMDType", kMdItems, mnuMDType);
    mnuSHAHash = buildMenu("mnuSHAHash", "SHAHash", "mnuSHAType", kShaItems, mnuSHAType);
}

void frm_Main::ConnectHandlers() {
    // Looks the button up as QAbstractButton, so one helper serves push buttons and radio buttons.
    // clicked comes from the user's click and not from setChecked, so selecting an option in code
    // starts no calculation.
    auto onClick = [this](const char* name, auto handler) {
        connect(control<QAbstractButton>(name), &QAbstractButton::clicked, this, handler);
    };
    onClick("cmdOpen", [this] { cmdOpen_Click(); });
    onClick("cmdCopy", [this] { cmdCopy_Click(); });
    onClick("cmdCompare", [this] { CompareButtonClicked(this); });
    onClick("cmdSet", [this] { OpenOptionsDialog(this); });
    onClick("cmdAbout", [this] { OpenAboutBox(this); });
    onClick("cmdType", [this] { cmdType_Click(); });
    onClick("cmdClear", [this] { cmdClear_Click(); });
    onClick("cmdPaste", [this] { cmdPaste_Click(); });
    onClick("cmdMDType", [this] { cmdMDType_Click(); });
    onClick("cmdSHAType", [this] { cmdSHAType_Click(); });
    for (int i = 0; i < 3; ++i)
        onClick(QStringLiteral("cmdCopyHash_%1").arg(i).toLatin1().constData(), [this, i] { cmdCopyHash_Click(i); });
    for (int i = 0; i < 2; ++i)
        onClick(QStringLiteral("optChar_%1").arg(i).toLatin1().constData(), [this, i] { optChar_Click(i); });
    for (int i = 0; i < mnuMDType.size(); ++i)
        connect(mnuMDType[i], &QAction::triggered, this, [this, i] { mnuMDType_Click(i); });
    for (int i = 0; i < mnuSHAType.size(); ++i)
        connect(mnuSHAType[i], &QAction::triggered, this, [this, i] { mnuSHAType_Click(i); });
    connect(control<QPlainTextEdit>("txtString"), &QPlainTextEdit::textChanged, this, [this] { txtString_Change(); });
}

// Second half of the start-up, after construction. The settings must be loaded before InitSet,
// which reads them, and the labels are fitted again after SetFormFont because the font changes
// their width. A file on the command line takes precedence over the setting that opens the string
// view.
void frm_Main::Form_Load() {
    // Hiding the program from the task list has no counterpart on Linux desktops.
    strCmdFile = CommandLineFile(setup_.arguments, setup_.programFolder);
    setup_.loadConfig();
    InitSet();
    SetFormFont(this);
    FitAutoSizeLabels(this);
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    if (!strCmdFile.isEmpty()) {
        // Shown before the read, because ShellCalcFileHash returns only when the file is done and
        // its progress should be visible meanwhile.
        show();
        ShellCalcFileHash(strCmdFile);
    } else if (CheckerSettings.CalcString) {
        cmdType_Click();
    }
    show();
}

// Brings the controls in line with the loaded settings: title, front panel, check marks, algorithm
// labels, drop handling and topmost state.
void frm_Main::InitSet() {
    Crc().setAlgorithm(1);
    const QVersionNumber version = QVersionNumber::fromString(QLatin1String(KESTRUNE_VERSION_STR));
    setWindowTitle(QStringLiteral("Kestrune %1.%2").arg(version.majorVersion()).arg(version.minorVersion()));
    for (const char* name : kFlatControls) MakeFlat(control<QWidget>(name));
    ShowView(false);
    // Centres the three captions of the file panel in their frames. With the layout's widths, 65
    // and 48 pixels, a label lands at (65 - 48) / 2 = 8.
    for (int i = 3; i <= 5; ++i) {
        auto* frame = control<QWidget>(QStringLiteral("fraMain_%1").arg(i).toLatin1().constData());
        auto* label = control<QLabel>(QStringLiteral("lblMain_%1").arg(i).toLatin1().constData());
        label->move((frame->width() - label->width()) / 2, label->y());
    }
    // A stored index outside the menu is pulled to its nearest end, so the lookups below stay in
    // range: with three MD items, 7 becomes 2 and -1 becomes 0.
    const int md = qBound(0, CheckerSettings.MDHashType, int(mnuMDType.size()) - 1);
    const int sha = qBound(0, CheckerSettings.SHAHashType, int(mnuSHAType.size()) - 1);
    // setChecked does not emit triggered, the signal the handlers listen to, so setting the marks
    // computes nothing.
    for (int i = 0; i < mnuMDType.size(); ++i) mnuMDType[i]->setChecked(i == md);
    for (int i = 0; i < mnuSHAType.size(); ++i) mnuSHAType[i]->setChecked(i == sha);
    control<QLabel>("lblMain_0")->setText(mnuMDType[md]->text());
    control<QLabel>("lblMain_1")->setText(mnuSHAType[sha]->text());
    FitAutoSizeLabels(this);
    control<QFrame>("picMain")->setFrameShape(QFrame::NoFrame);
    // Dropped files arrive as native path bytes and take the same route as any other file,
    // including the wait while another is read.
    mod_DragFile::HookDragFile(this, [this](const QByteArray& path) { ShellCalcFileHash(path); });
    SetTopmost(this, CheckerSettings.AlwaysOnTop);
}

// Creates the accumulator on first use, and again if it is asked for after being released on
// closing.
cls_CRC32& frm_Main::Crc() {
    if (!crc_) crc_ = std::make_unique<cls_CRC32>();
    return *crc_;
}

// Gathers the values of this moment. The progress pointer is borrowed from strip_, so the context
// must not be used after the window is gone.
FileHashContext frm_Main::HashContext() const {
    FileHashContext ctx;
    ctx.progress = strip_.get();
    ctx.lowerHash = CheckerSettings.LowerHash;
    ctx.mdLabel = control<QLabel>("lblMain_0")->text();
    return ctx;
}

// Computes the wanted digests of one file and returns when they are finished; slots not asked for
// stay empty. Callers set bBusy first, because the event loop in here lets clicks and drops
// through while the read is going on.
std::array<QString, onepass::kSlots> frm_Main::RunDigests(const QByteArray& path, std::array<bool, onepass::kSlots> want) {
    // The file is read once on worker threads while this thread keeps running window
    // events; the strip replays the digests' progress stage by stage, so it shows what the
    // three routines one after the other would show.
    onepass::Request request;
    // Settings are copied before the read starts, so a change made in the options dialog meanwhile
    // affects the next read, not this one.
    request.path = path;
    request.md = AlgorithmFor(true, CheckerSettings.MDHashType);
    request.sha = AlgorithmFor(false, CheckerSettings.SHAHashType);
    request.want = want;
    request.lowerHash = CheckerSettings.LowerHash;

    QEventLoop loop;
    QTimer ticker;
    onepass::StageReplay replay(strip_.get(), want, control<QLabel>("lblMain_0")->text());
    onepass::Hasher hasher(request); // last: joined before the objects above go
    // stepping blocks a step started from inside another; done makes late ticks and notices
    // harmless once the replay has finished.
    bool stepping = false, done = false;
    auto step = [&] {
        if (stepping || done) return; // the strip's yields run events, this among them
        stepping = true;
        if (closed_) hasher.cancel(); // the session is ending: do not keep it waiting
        done = replay.step(hasher);
        stepping = false;
        if (done) loop.quit();
    };
    QObject::connect(&ticker, &QTimer::timeout, &ticker, step);
    // The notice may come from a worker thread, so the step is queued to the ticker's thread,
    // where touching widgets is allowed. Qt drops queued calls when their target is destroyed, so
    // none can run after the locals they refer to are gone.
    hasher.setNotify([&ticker, &step] { QMetaObject::invokeMethod(&ticker, step, Qt::QueuedConnection); });
    // Drives the replay between notices, so the strip moves on even when the workers have nothing
    // new to report.
    ticker.start(15);
    hasher.start();
    step();
    // The first step may already finish the job. Its quit() would then come before exec() and have
    // no effect, leaving the loop running for good, hence the test.
    if (!done) loop.exec();
    // The outcomes are read only after the workers have ended.
    hasher.wait();
    std::array<QString, onepass::kSlots> texts;
    for (int s = 0; s < onepass::kSlots; ++s)
        if (want[s]) texts[s] = hasher.outcome(onepass::Slot(s)).text;
    return texts;
}

// Returns true when the caller must stop because a file is being read; the action then waits in
// pending_. Callers pass a call to themselves, so on its turn the whole action starts over and
// sees the state of that moment. After closing, the action is dropped, but the answer is still
// true.
bool frm_Main::DeferWhileBusy(std::function<void()> action) {
    if (!bBusy) return false;
    if (!closed_) pending_.append(std::move(action));
    return true;
}

void frm_Main::RunPending() {
    // A queued file calls RunPending itself when it ends. draining_ makes that inner call return,
    // so the outer loop takes the next action: order is kept and the calls do not nest deeper with
    // each file.
    if (draining_ || bBusy) return;
    draining_ = true;
    while (!pending_.isEmpty() && !closed_) pending_.takeFirst()();
    // Actions left over when the window closed midway are thrown away.
    pending_.clear();
    draining_ = false;
}

bool frm_Main::ShellCalcFileHash(const QString& strFileName) {
    return CalcFile({NativePath(strFileName), strFileName});
}

// Keeps the path's original bytes for opening the file and decodes them just for display. A name
// that is not valid in the current encoding can thus still be hashed, even if its shown text could
// not be turned back into the path.
bool frm_Main::ShellCalcFileHash(const QByteArray& nativePath) {
    return CalcFile({nativePath, QFile::decodeName(nativePath)});
}

// Hashes a file and fills the file view. Returns false just for a folder; a request that has to
// wait counts as accepted and returns true. The new results are collected first and put on screen
// together after the read.
bool frm_Main::CalcFile(const FileRequest& request) {
    if (IsExistingFolder(request.native)) return false;
    if (DeferWhileBusy([this, request] { CalcFile(request); })) return true;
    // Set before the first step that can run window events, so an action arriving from here on is
    // queued and can't start a second read.
    bBusy = true;
    if (bStringView) SwitchToFileView();
    // Paints at once, so the emptied view is seen before the read begins.
    repaint();
    strip_->ClearProgress();

    const qint64 size = SafeFileLength(request.native);
    const QString created = GetCreateTime(request.native);
    const QString modified = GetModifyTime(request.native);
    Crc(); // in use for the whole read, as when it computed the CRC itself
    const auto digests = RunDigests(request.native, {true, true, true});
    const QString& md = digests[onepass::MD];
    const QString& sha = digests[onepass::SHA];
    const QString& crc = digests[onepass::CRC];

    strip_->SetProgressCaption(QStringLiteral("完成"));
    control<QLineEdit>("txtMd5")->setText(md);
    control<QLineEdit>("txtSha1")->setText(sha);
    control<QLineEdit>("txtCrc32")->setText(crc);
    control<QLineEdit>("txtFileName")->setText(request.shown);
    // AlgorithmChosen reads the file again from these bytes, not from the text on show.
    shownFile_ = request.native;
    // A negative size means the length could not be found, and the title says so. cmdCopy_Click
    // later cuts the size out of this title, so its fixed part must keep its length.
    control<QGroupBox>("fraCalcFile")
        ->setTitle(size < 0 ? QStringLiteral("计算文件哈希 [无法获取文件大小]")
                            : QStringLiteral("计算文件哈希 [%1字节]").arg(size));
    control<QLineEdit>("txtCreateTime")->setText(created);
    control<QLineEdit>("txtModifyTime")->setText(modified);
    // Cleared before RunPending, which does nothing while busy.
    bBusy = false;
    if (closed_) crc_.reset(); // the close came while the accumulator was in use
    RunPending();
    return true;
}

// --- views ------------------------------------------------------------------------

void frm_Main::ShowView(bool stringView) {
    // Both panels share one rectangle in the layout, so exactly one may be visible. bStringView is
    // left to the callers, which set it themselves.
    auto* front = control<QWidget>(stringView ? "fraCalcText" : "fraCalcFile");
    auto* back = control<QWidget>(stringView ? "fraCalcFile" : "fraCalcText");
    // Group boxes do not paint their background, so the one behind is hidden, not only covered.
    back->hide();
    front->show();
    front->raise();
}

// Empties the digests along with the file fields, as they belong to the string just left. With no
// file name on show, choosing an algorithm has nothing to read again.
void frm_Main::SwitchToFileView() {
    control<QGroupBox>("fraCalcFile")->setTitle(QStringLiteral("计算文件哈希"));
    for (const char* name : {"txtMd5", "txtSha1", "txtCrc32", "txtFileName", "txtCreateTime", "txtModifyTime"})
        control<QLineEdit>(name)->clear();
    shownFile_.clear();
    control<QPushButton>("cmdType")->setText(QStringLiteral("计算字符串>"));
    ShowView(false);
    bStringView = false;
}

void frm_Main::SwitchToStringView() {
    control<QPushButton>("cmdType")->setText(QStringLiteral("计算文件>"));
    auto* text = control<QPlainTextEdit>("txtString");
    // Either branch ends with the digests of an empty string in place of the file's. Clearing a
    // filled box does it through txtString_Change; an already empty box would cause no change
    // there, so Recalculate is called directly.
    if (!StringText().isEmpty()) {
        text->clear();
    } else {
        Recalculate();
    }
    ShowView(true);
    strip_->ClearProgress();
    text->setFocus();
    bStringView = true;
}

void frm_Main::cmdType_Click() {
    // Switching while a file is read would put its digests under the string view.
    if (DeferWhileBusy([this] { cmdType_Click(); })) return;
    if (bStringView) {
        SwitchToFileView();
    } else {
        SwitchToStringView();
    }
}

void frm_Main::txtString_Change() {
    // Only a real change of the text counts.
    if (StringText() == hashedText_) return;
    Recalculate();
}

QString frm_Main::StringText() const {
    // The box's characters as they are (toPlainText would turn a no-break space into a
    // space); only its paragraph breaks become line feeds, the platform's line break.
    QString text = control<QPlainTextEdit>("txtString")->document()->toRawText();
    // Two lines "ab" and "c" come out as "ab\nc", four characters, with no carriage return.
    // Recalculate hashes and counts exactly this text.
    text.replace(QChar::ParagraphSeparator, QChar(u'\n'));
    return text;
}

// Hashes the current text and writes the title and all three digests. Remembering the text in
// hashedText_ is what lets txtString_Change ignore signals that leave the text as it was. Called
// directly, it works even for unchanged text, as needed after a switch of encoding or algorithm.
void frm_Main::Recalculate() {
    const QString text = StringText();
    hashedText_ = text;
    // The second number counts UTF-16 units, so a character outside the basic plane, such as most
    // emoji, counts as two.
    control<QGroupBox>("fraCalcText")
        ->setTitle(QStringLiteral("计算字符串哈希 [%1字节,%2字]").arg(AnsiLength(text)).arg(text.size()));
    QString md = mod_Hash::HashString(text, true, CheckerSettings.MDHashType, bUseUnicode);
    QString sha = mod_Hash::HashString(text, false, CheckerSettings.SHAHashType, bUseUnicode);
    QString crc = Crc().GetCRC32Hash_String(text, bUseUnicode);
    if (CheckerSettings.LowerHash) {
        md = md.toLower();
        sha = sha.toLower();
        crc = crc.toLower();
    }
    control<QLineEdit>("txtMd5")->setText(md);
    control<QLineEdit>("txtSha1")->setText(sha);
    control<QLineEdit>("txtCrc32")->setText(crc);
}

// Index 0 is ANSI and 1 is Unicode, as in the layout. The options sit in the string panel, which
// is hidden while a file is read, so no wait is needed here.
void frm_Main::optChar_Click(int index) {
    bUseUnicode = index != 0;
    Recalculate();
}

// The digests follow through the text box's change signal; if the box was already empty, they stay
// as they are.
void frm_Main::cmdClear_Click() {
    auto* text = control<QPlainTextEdit>("txtString");
    text->clear();
    text->setFocus();
}

// Replaces the whole text, and the change signal recalculates. A clipboard without text keeps the
// current one.
void frm_Main::cmdPaste_Click() {
    const QString clip = QGuiApplication::clipboard()->text();
    if (!clip.isEmpty()) control<QPlainTextEdit>("txtString")->setPlainText(clip);
}

// --- files ------------------------------------------------------------------------

void frm_Main::cmdOpen_Click() {
    // While a file is read, the dialog itself waits and opens afterwards. An empty path then means
    // that the user cancelled.
    if (DeferWhileBusy([this] { cmdOpen_Click(); })) return;
    const QString path = mod_Dialog::ShowOpenFile(this, QStringLiteral("打开文件"));
    if (!path.isEmpty()) ShellCalcFileHash(path);
}

// --- algorithm menus and copying ---------------------------------------------------

void frm_Main::cmdMDType_Click() { mnuMDHash->popup(QCursor::pos()); }
// As with the MD menu, popup() returns at once; the choice arrives later through the action's
// triggered signal.
void frm_Main::cmdSHAType_Click() { mnuSHAHash->popup(QCursor::pos()); }
void frm_Main::mnuMDType_Click(int index) { AlgorithmChosen(true, index); }
void frm_Main::mnuSHAType_Click(int index) { AlgorithmChosen(false, index); }

// Makes an algorithm current and renews the digest it affects: a string is hashed again in full, a
// file is read again for the one family. The setting is stored first, because both ways take the
// algorithm from CheckerSettings.
void frm_Main::AlgorithmChosen(bool mdFamily, int index) {
    // Waits for a running file, so that label, check mark and digest always agree; the
    // menu has already moved its own mark, so put the marks back until then.
    if (DeferWhileBusy([this, mdFamily, index] { AlgorithmChosen(mdFamily, index); })) {
        for (int i = 0; i < mnuMDType.size(); ++i) mnuMDType[i]->setChecked(i == CheckerSettings.MDHashType);
        for (int i = 0; i < mnuSHAType.size(); ++i) mnuSHAType[i]->setChecked(i == CheckerSettings.SHAHashType);
        return;
    }
    QList<QAction*>& items = mdFamily ? mnuMDType : mnuSHAType;
    if (index < 0 || index >= items.size()) return;
    (mdFamily ? CheckerSettings.MDHashType : CheckerSettings.SHAHashType) = index;
    auto* label = control<QLabel>(mdFamily ? "lblMain_0" : "lblMain_1");
    label->setText(items[index]->text());
    // Names differ in width: "SHA256" would be cut off in the space of "SHA1".
    label->adjustSize();
    // Clicking a checked item unchecks it, so the marks are set afresh; choosing the current
    // algorithm again leaves it checked.
    for (QAction* item : items) item->setChecked(false);
    items[index]->setChecked(true);
    if (bStringView) {
        Recalculate();
    } else if (!control<QLineEdit>("txtFileName")->text().isEmpty()) {
        // The file is read again with yields in between; busy meanwhile, so a drop or a
        // second change waits instead of running inside this one.
        bBusy = true;
        // The slots are MD, SHA and CRC in that order. Choosing SHA256 gives {false, true, false},
        // so just the SHA row is replaced and the other two remain valid for the same file.
        const auto digests = RunDigests(shownFile_, {mdFamily, !mdFamily, false});
        control<QLineEdit>(mdFamily ? "txtMd5" : "txtSha1")->setText(digests[mdFamily ? onepass::MD : onepass::SHA]);
        // Same ending as in CalcFile: clear the busy mark, release the accumulator if the window
        // closed meanwhile, then run what has waited.
        bBusy = false;
        if (closed_) crc_.reset();
        RunPending();
    }
}

// Builds a report of one "name: value" line per row, taking the algorithm names from the labels so
// they match the digests on show. The file lines are added in the file view only.
void frm_Main::cmdCopy_Click() {
    const QString crlf = QStringLiteral("\r\n");
    auto box = [this](const char* name) { return control<QLineEdit>(name)->text(); };
    QString report = control<QLabel>("lblMain_0")->text() + QStringLiteral(": ") + box("txtMd5") + crlf +
                     control<QLabel>("lblMain_1")->text() + QStringLiteral(": ") + box("txtSha1") + crlf +
                     QStringLiteral("CRC32: ") + box("txtCrc32") + crlf;
    if (!bStringView) {
        report += QStringLiteral("文件: ") + box("txtFileName") + crlf;
        // Skips the six characters of the heading and the blank after it: a title ending in
        // "[123字节]" yields just that part, brackets included. A bare heading, with no file hashed
        // yet, yields an empty size.
        report += QStringLiteral("大小: ") + control<QGroupBox>("fraCalcFile")->title().mid(7) + crlf;
        report += QStringLiteral("创建时间: ") + box("txtCreateTime") + crlf;
        report += QStringLiteral("修改时间: ") + box("txtModifyTime") + crlf;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(report);
}

void frm_Main::cmdCopyHash_Click(int index) {
    // The index is that of the button's row: 0 for MD, 1 for SHA, anything else for CRC32.
    const char* name = index == 0 ? "txtMd5" : index == 1 ? "txtSha1" : "txtCrc32";
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(control<QLineEdit>(name)->text());
}

// --- closing and keys ---------------------------------------------------------------

void frm_Main::SessionEnding() {
    // Must be set before close(), which calls closeEvent right away; without it a running read
    // would refuse the close and hold up the end of the session.
    sessionEnding_ = true;
    close();
}

// During a read the user's attempt to close is ignored, not queued, and must be repeated later.
// The end of a session goes through even then.
void frm_Main::closeEvent(QCloseEvent* event) {
    if (bBusy && !sessionEnding_) {
        event->ignore();
        return;
    }
    FinishClose();
    event->accept();
}

// Does the closing work once, whichever of closeEvent and aboutToQuit gets here first.
void frm_Main::FinishClose() {
    if (closed_) return;
    // Set before anything else, since other code goes by it: DeferWhileBusy stops queueing,
    // RunPending stops running actions, and the next step in RunDigests cancels the hasher.
    closed_ = true;
    pending_.clear();
    setup_.saveConfig();
    mod_DragFile::UnhookDragFile(this);
    if (bBusy) {
        // A session end while a file is read: the accumulator goes when that read returns,
        // and the reads no longer run window events.
        strip_->setYieldsSuspended(true);
    } else {
        crc_.reset();
    }
}

// Swallows F4 together with Shift, Ctrl or Alt for widgets of this window, so Alt+F4 does not
// reach them. Plain F4 passes, and so do keys in dialogs, whose window() is a different one.
// ShortcutOverride is caught as well because Qt sends it ahead of the key press.
bool frm_Main::eventFilter(QObject* watched, QEvent* event) {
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
