// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_controls.h"

#include "algorithm_menus.h"
#include "algorithms.h"
#include "screen_reader.h"
#include "flat_frame.h"
#include "fonts.h"
#include "palette.h"
#include "twips.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <span>

void ResultBox::setMark(std::optional<CheckOutcome> mark) {
    if (mark == mark_) return;
    mark_ = mark;
    update();
}

void ResultBox::paintEvent(QPaintEvent* event) {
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

namespace {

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


QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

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
        ReadAsWhole(box);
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
        LeaveOutFrameCaption(option);
        w = option;
        break;
    }
    case Kind::Picture: w = new QFrame(parent); break; // a bare panel: no frame of its own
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

void FitAutoSizeLabels(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->property("autoSize").toBool()) label->adjustSize();
}

// The table's controls by name, until they are bound to MainControls.
class MadeControls {
public:
    void add(QWidget* control) { byName_.insert(control->objectName().toLatin1(), control); }
    template <class T> T* get(const char* name) const {
        T* control = dynamic_cast<T*>(byName_.value(QByteArray(name)));
        Q_ASSERT_X(control, "BuildMainControls", name);
        return control;
    }
    template <class T> T* get(const char* prefix, int index) const {
        return get<T>(QByteArray(prefix).append(QByteArray::number(index)).constData());
    }

private:
    QHash<QByteArray, QWidget*> byName_;
};

// One of the algorithm menus, which exist only as pop-ups.
QMenu* BuildMenu(QWidget* window, const char* name, const char* title, const char* itemPrefix,
                 std::span<const Algorithm> items, QList<QAction*>& actions) {
    auto* menu = new QMenu(QLatin1String(title), window);
    menu->setObjectName(QLatin1String(name));
    int index = 0;
    for (const Algorithm item : items) {
        QAction* action = menu->addAction(QLatin1String(AlgorithmName(item)));
        action->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(itemPrefix)).arg(index++));
        action->setCheckable(true);
        actions.append(action);
    }
    DescribeMenuPlaces(menu);
    return menu;
}

} // namespace

void PreloadGroupBoxFrame() {
    static bool done = false;
    if (done || !QApplication::style() || QApplication::style()->name().compare(u"fusion", Qt::CaseInsensitive) != 0)
        return;
    done = true;
    // Fusion draws every group box frame from this PNG in Qt's resources, by file name.
    // Read that way, Qt asks every image format plugin whether it reads PNG before it
    // uses its own decoder, and so loads them all with their libraries (SVG, JPEG, GIF,
    // ICO; TIFF, WebP, AVIF, HEIF... where installed): a few ms, up to tens with many
    // installed, in the window's first paint. Read once with no plugin folder to look in,
    // it comes from Qt's own decoder and goes into the pixmap cache under Qt's own key,
    // where Fusion finds it. The folders are given back at once, and the first image
    // reader after this looks them up as usual.
    const QStringList folders = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    (void)QPixmap(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
    QCoreApplication::setLibraryPaths(folders);
}

MainControls BuildMainControls(QWidget* window) {
    PreloadGroupBoxFrame();
    window->setFixedSize(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight));
    MadeControls made;
    for (const ControlRow& row : kLayout)
        made.add(CreateControl(row, *row.parent ? made.get<QWidget>(row.parent) : window));

    MainControls c;
    for (int i = 0; i < onepass::kSlots; ++i) {
        c.digestNames[i] = made.get<QLabel>("lblMain_", i);
        c.copyButtons[i] = made.get<QPushButton>("cmdCopyHash_", i);
    }
    c.digestBoxes = {made.get<ResultBox>("txtMd5"), made.get<ResultBox>("txtSha1"),
                     made.get<ResultBox>("txtCrc32")};
    c.mdMenuButton = made.get<QPushButton>("cmdMDType");
    c.shaMenuButton = made.get<QPushButton>("cmdSHAType");
    c.fileViewFrame = made.get<QGroupBox>("fraCalcFile");
    c.fileNameBox = made.get<QLineEdit>("txtFileName");
    c.createdBox = made.get<QLineEdit>("txtCreateTime");
    c.modifiedBox = made.get<QLineEdit>("txtModifyTime");
    c.stringViewFrame = made.get<QGroupBox>("fraCalcText");
    c.textBox = made.get<QPlainTextEdit>("txtString");
    c.clearTextButton = made.get<QPushButton>("cmdClear");
    c.pasteTextButton = made.get<QPushButton>("cmdPaste");
    c.encodingOptions = {made.get<QRadioButton>("optChar_0"), made.get<QRadioButton>("optChar_1")};
    c.progressBar = made.get<ProgressPicture>("picProgress");
    c.captionPanel = made.get<QFrame>("picMain");
    c.progressCaption = made.get<QLabel>("lblProgress");
    c.openButton = made.get<QPushButton>("cmdOpen");
    c.copyButton = made.get<QPushButton>("cmdCopy");
    c.compareButton = made.get<QPushButton>("cmdCompare");
    c.optionsButton = made.get<QPushButton>("cmdSet");
    c.viewButton = made.get<QPushButton>("cmdType");
    c.aboutButton = made.get<QPushButton>("cmdAbout");

    c.mdMenu = BuildMenu(window, "mnuMDHash", "MDHash", "mnuMDType", MenuAlgorithms(AlgorithmMenu::MD), c.mdItems);
    c.shaMenu = BuildMenu(window, "mnuSHAHash", "SHAHash", "mnuSHAType", MenuAlgorithms(AlgorithmMenu::SHA), c.shaItems);
    c.mdMenu->setAccessibleName(QStringLiteral("MD 算法"));
    c.shaMenu->setAccessibleName(QStringLiteral("SHA 算法"));

    // Names for the controls that show no caption of their own (or only ">"); the ones
    // that follow the window's state are the window's to set.
    c.mdMenuButton->setAccessibleName(QStringLiteral("MD 算法"));
    c.shaMenuButton->setAccessibleName(QStringLiteral("SHA 算法"));
    c.textBox->setAccessibleName(QStringLiteral("字符串"));
    c.copyButton->setAccessibleDescription(QStringLiteral("复制全部哈希值和文件信息"));
    c.encodingOptions[0]->setAccessibleDescription(QStringLiteral("按 GBK 字节计算字符串"));
    c.encodingOptions[1]->setAccessibleDescription(QStringLiteral("按 UTF-16LE 字节计算字符串"));
    c.progressBar->setAccessibleName(QStringLiteral("进度"));
    const std::array<QLineEdit*, 3> fileRows = {c.fileNameBox, c.createdBox, c.modifiedBox};
    for (int i = 0; i < 3; ++i) {
        // The row captions sit in frames of their own, so no buddy can name the boxes.
        QString caption = made.get<QLabel>("lblMain_", 3 + i)->text();
        fileRows[i]->setAccessibleName(caption.remove(QChar(u' ')));
    }

    // Tab goes row by row through the digests, then through the view in front, then
    // along the bottom row of buttons.
    QWidget* const chain[] = {
        c.mdMenuButton,       c.digestBoxes[0], c.copyButtons[0],  c.shaMenuButton,   c.digestBoxes[1],
        c.copyButtons[1],     c.digestBoxes[2], c.copyButtons[2],  c.fileNameBox,     c.createdBox,
        c.modifiedBox,        c.textBox,        c.clearTextButton, c.pasteTextButton, c.encodingOptions[0],
        c.encodingOptions[1], c.openButton,     c.copyButton,      c.compareButton,   c.optionsButton,
        c.viewButton,         c.aboutButton};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);

    for (QWidget* control : std::initializer_list<QWidget*>{
             c.fileNameBox,    c.digestBoxes[0], c.digestBoxes[1], c.digestBoxes[2],  c.createdBox,
             c.modifiedBox,    c.progressBar,    c.openButton,     c.copyButton,      c.compareButton,
             c.optionsButton,  c.aboutButton,    c.viewButton,     c.clearTextButton, c.pasteTextButton,
             c.copyButtons[0], c.copyButtons[1], c.copyButtons[2], c.mdMenuButton,    c.shaMenuButton,
             c.textBox})
        MakeFlat(control);
    // The file rows' captions are centred in their frames as laid out, before they are
    // fitted to their text.
    for (int i = 3; i <= 5; ++i) {
        auto* frame = made.get<QWidget>("fraMain_", i);
        auto* label = made.get<QLabel>("lblMain_", i);
        label->move((frame->width() - label->width()) / 2, label->y());
    }
    ApplyWindowFont(window);
    FitAutoSizeLabels(window);
    // The digest rows are fitted for the widest name their menu can put there, so that
    // choosing SHA512 later cuts no name; the CRC32 row, which has no menu, then keeps
    // its box and copy button in line with the other two.
    const QString md = c.digestNames[onepass::MD]->text(), sha = c.digestNames[onepass::SHA]->text();
    const auto widest = [](const QLabel* label, const QList<QAction*>& items) {
        QString w = label->text();
        for (const QAction* item : items)
            if (label->fontMetrics().horizontalAdvance(item->text()) > label->fontMetrics().horizontalAdvance(w))
                w = item->text();
        return w;
    };
    c.digestNames[onepass::MD]->setText(widest(c.digestNames[onepass::MD], c.mdItems));
    c.digestNames[onepass::SHA]->setText(widest(c.digestNames[onepass::SHA], c.shaItems));
    // Where Tahoma's stand-in is wider or taller than the layout's font.
    FitCaptions(window);
    {
        // Fitting moves what stands right of a grown name in its own row only.
        const QWidget* box = c.digestBoxes[onepass::MD];
        QWidget* crcBox = c.digestBoxes[onepass::CRC];
        crcBox->setGeometry(box->x(), crcBox->y(), box->width(), crcBox->height());
        QWidget* crcCopy = c.copyButtons[onepass::CRC];
        crcCopy->move(c.copyButtons[onepass::MD]->x(), crcCopy->y());
    }
    c.digestNames[onepass::MD]->setText(md);
    c.digestNames[onepass::SHA]->setText(sha);
    FitAutoSizeLabels(window);
    return c;
}
