// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "about_box.h"
#include "algorithm_menus.h"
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
#include "signature_texts.h"
#include "signature_watch.h"
#include "textbytes.h"
#include "screen_reader.h"
#include "window_topmost.h"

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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextDocument>
#include <QVersionNumber>

namespace {

CheckOutcome OutcomeOf(const ListCheck& check) {
    if (sigtext::Alarming(check)) return CheckOutcome::Mismatch; // a list nobody vouches for
    switch (check.verdict) {
    case ListCheck::Verdict::Match: return CheckOutcome::Match;
    case ListCheck::Verdict::Mismatch: return CheckOutcome::Mismatch;
    case ListCheck::Verdict::NotComputed: break;
    }
    return CheckOutcome::Unchecked;
}

// 相符, 不相符, or 未能校验 when the file's digest could not be had.
QString VerdictWord(const ListCheck& check) {
    switch (check.verdict) {
    case ListCheck::Verdict::Match: return QStringLiteral("相符");
    case ListCheck::Verdict::Mismatch: return QStringLiteral("不相符");
    case ListCheck::Verdict::NotComputed: break;
    }
    return QStringLiteral("未能校验");
}

// "None" is the failure marker, not a digest: it keeps its case.
QString InCase(const QString& digest, bool lowerCase) {
    if (digest == kNoneMarker) return digest;
    return lowerCase ? digest.toLower() : digest.toUpper();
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
    void setCaption(const QString& caption) override {
        begin();
        strip_.setCaption(caption);
    }
    void start(const QString& caption) override {
        begin();
        strip_.start(caption);
    }
    void clear() override {
        begin();
        strip_.clear();
    }
    void draw(double fraction) override {
        begin();
        strip_.draw(fraction);
    }
    void fill() override {
        begin();
        strip_.fill();
    }

private:
    void begin() {
        if (!fresh_) return;
        fresh_ = false;
        if (window_.stringView_) window_.switchToFileView();
        strip_.clear();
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
    ExposeWindowToScreenReaders(this); // before anything tells a screen reader about the window
    setObjectName(QStringLiteral("mainWindow"));
    const QVersionNumber version = QVersionNumber::fromString(QLatin1String(KESTRUNE_VERSION_STR));
    setWindowTitle(QStringLiteral("Kestrune %1.%2").arg(version.majorVersion()).arg(version.minorVersion()));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    GiveIconAfterFirstFrame(this, AppIconId::Kestrune);
    buildControls();
    connectHandlers();
    qApp->installEventFilter(this); // also sees the application's Quit (eventFilter)
    // An XSMP session ends with Die, whatever the save type of the SaveYourself before it,
    // and Qt delivers Die as a Quit. The save itself (commitDataRequest, saveStateRequest)
    // is no end: a checkpoint of the session comes the same way.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { finishClose(); });
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // Joins its threads before the strip it draws on goes. After a close while reading this
    // waits for the read in flight, with the window hidden and the settings saved already.
    delete job_;
    job_ = nullptr;
    delete settling_;
    settling_ = nullptr;
}

void MainWindow::buildControls() {
    controls_ = BuildMainControls(this);
    const MainControls& c = controls_;
    strip_ = std::make_unique<ProgressStrip>(c.progressBar, c.captionPanel, c.progressCaption);
    jobStrip_ = std::make_unique<JobStrip>(*this, *strip_);
    showView(false);
}

void MainWindow::describeControls() {
    const auto setName = [](QWidget* w, const QString& name) {
        if (w->accessibleName() != name) w->setAccessibleName(name);
    };
    const auto setDescription = [](QWidget* w, const QString& description) {
        if (w->accessibleDescription() != description) w->setAccessibleDescription(description);
    };
    const MainControls& c = controls_;
    setDescription(c.mdMenuButton, QStringLiteral("当前: %1").arg(c.digestNames[onepass::MD]->text()));
    setDescription(c.shaMenuButton, QStringLiteral("当前: %1").arg(c.digestNames[onepass::SHA]->text()));
    for (int i = 0; i < onepass::kSlots; ++i) {
        const QString row = c.digestNames[i]->text();
        setName(c.digestBoxes[i], row);
        setName(c.copyButtons[i], QStringLiteral("复制 %1").arg(row));
    }
    // The size and the lengths are in the frames' captions, which screen readers say as
    // the focus enters the frame: the boxes do not repeat them.
    setName(c.viewButton, c.viewButton->text().remove(QChar(u'>')));
    markListDigest();
}

void MainWindow::markListDigest() {
    // The box showing the list's algorithm, once it shows the digest that was compared
    // (not while an algorithm change is still reading it, nor after the file changed).
    std::optional<onepass::Slot> marked;
    if (list_ && list_->verdict != ListCheck::Verdict::NotComputed) {
        marked = ShownSlotFor(list_->algorithm, MenuAlgorithm(AlgorithmMenu::MD, CheckerSettings.mdAlgorithm),
                              MenuAlgorithm(AlgorithmMenu::SHA, CheckerSettings.shaAlgorithm));
        if (marked &&
            controls_.digestBoxes[*marked]->text().compare(list_->computed, Qt::CaseInsensitive) != 0)
            marked.reset();
    }
    for (int i = 0; i < onepass::kSlots; ++i) {
        ResultBox* box = controls_.digestBoxes[i];
        const bool on = marked && int(*marked) == i;
        box->setMark(on ? std::optional<CheckOutcome>(OutcomeOf(*list_)) : std::nullopt);
        QString description;
        if (on)
            description = list_->verdict == ListCheck::Verdict::Match
                              ? QStringLiteral("与 %1 相符").arg(list_->listName)
                              : QStringLiteral("与 %1 不相符，列表中为 %2").arg(list_->listName, list_->expected);
        if (on && !sigtext::Detail(*list_).isEmpty()) description += QStringLiteral("，签名") + sigtext::Detail(*list_);
        if (box->accessibleDescription() != description) box->setAccessibleDescription(description);
    }
}

void MainWindow::showListCaption() {
    if (!list_) return;
    QString outcome = QStringLiteral("%1 %2").arg(list_->listName, VerdictWord(*list_));
    if (const QString signature = sigtext::StripWord(*list_); !signature.isEmpty()) outcome += QStringLiteral(" · ") + signature;
    strip_->showOutcome(QStringLiteral("完成 · ") + outcome, OutcomeOf(*list_));
    // Said, as the focus stays where it is: the read ended, and what the list said.
    strip_->announce(QStringLiteral("完成，") + outcome);
}

void MainWindow::connectHandlers() {
    const MainControls& c = controls_;
    auto onClick = [this](QAbstractButton* button, auto handler) {
        connect(button, &QAbstractButton::clicked, this, handler);
    };
    onClick(c.openButton, [this] { openFile(); });
    onClick(c.copyButton, [this] { copyReport(); });
    onClick(c.compareButton, [this] { openCompare(); });
    onClick(c.optionsButton, [this] { openOptions(); });
    onClick(c.aboutButton, [this] { openAbout(); });
    onClick(c.viewButton, [this] { toggleView(); });
    onClick(c.clearTextButton, [this] { clearText(); });
    onClick(c.pasteTextButton, [this] { pasteText(); });
    onClick(c.mdMenuButton, [this] { showMdMenu(); });
    onClick(c.shaMenuButton, [this] { showShaMenu(); });
    for (int i = 0; i < onepass::kSlots; ++i) onClick(c.copyButtons[i], [this, i] { copyDigest(i); });
    for (int i = 0; i < 2; ++i) onClick(c.encodingOptions[i], [this, i] { chooseEncoding(i); });
    for (int i = 0; i < c.mdItems.size(); ++i)
        connect(c.mdItems[i], &QAction::triggered, this, [this, i] { chooseMdAlgorithm(i); });
    for (int i = 0; i < c.shaItems.size(); ++i)
        connect(c.shaItems[i], &QAction::triggered, this, [this, i] { chooseShaAlgorithm(i); });
    connect(c.textBox, &QPlainTextEdit::textChanged, this, [this] {
        // Only a real change of the text counts.
        if (boxText() != hashedText_) hashText();
    });
}

void MainWindow::load() {
    commandLineFile_ = ResolveCommandLineFile(setup_.arguments, setup_.programFolder);
    setup_.loadConfig();
    applySettings();
    file_drop::Accept(this, [this](const QByteArray& path) { hashFile(path); });
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    show();
    if (!commandLineFile_.isEmpty()) {
        hashFile(commandLineFile_);
    } else if (CheckerSettings.startInStringView) {
        toggleView();
    }
}

void MainWindow::applySettings() {
    const MainControls& c = controls_;
    const int md = qBound(0, CheckerSettings.mdAlgorithm, int(c.mdItems.size()) - 1);
    const int sha = qBound(0, CheckerSettings.shaAlgorithm, int(c.shaItems.size()) - 1);
    for (int i = 0; i < c.mdItems.size(); ++i) c.mdItems[i]->setChecked(i == md);
    for (int i = 0; i < c.shaItems.size(); ++i) c.shaItems[i]->setChecked(i == sha);
    c.digestNames[onepass::MD]->setText(c.mdItems[md]->text());
    c.digestNames[onepass::SHA]->setText(c.shaItems[sha]->text());
    c.digestNames[onepass::MD]->adjustSize();
    c.digestNames[onepass::SHA]->adjustSize();
    describeControls();
    SetTopmost(this, CheckerSettings.alwaysOnTop);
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
    request.md = MenuAlgorithm(AlgorithmMenu::MD, CheckerSettings.mdAlgorithm);
    request.sha = MenuAlgorithm(AlgorithmMenu::SHA, CheckerSettings.shaAlgorithm);
    request.want = want;
    request.lowerHash = CheckerSettings.lowerHash;
    request.mdCaption = controls_.digestNames[onepass::MD]->text();
    // The outcome of the first read still holds for the shown file after an algorithm change.
    request.checkList = purpose == JobPurpose::File;
    // Another file takes the strip: what the last one's listing finds no longer concerns it.
    if (purpose == JobPurpose::File) dropSettling();
    purpose_ = purpose;
    jobStrip_->expectNewFile(purpose == JobPurpose::File);
    job_ = new FileJob(std::move(request), jobStrip_.get(), this);
    connect(job_, &FileJob::finished, this, &MainWindow::jobFinished);
    job_->start();
}

QString MainWindow::inShownCase(const QString& digest) const {
    // The case is the one set when the digest is shown, so a change saved in 选项 during
    // the read holds.
    return InCase(digest, CheckerSettings.lowerHash);
}

void MainWindow::recaseDigests(bool lowerCase) {
    for (ResultBox* box : controls_.digestBoxes) {
        const QString recased = InCase(box->text(), lowerCase);
        if (recased != box->text()) box->setText(recased);
    }
}

void MainWindow::jobFinished(const FileJobResult& result) {
    FileJob* job = job_;
    job_ = nullptr;
    if (purpose_ == JobPurpose::File && result.listPending && !closed_ && !result.cancelled && !result.folder) {
        dropSettling();
        settling_ = job;
        connect(job, &FileJob::listSettled, this, &MainWindow::lateListFound);
    } else {
        job->deleteLater(); // it is still emitting
    }
    if (closed_ || result.cancelled) return;
    switch (purpose_) {
    case JobPurpose::File:
        if (!result.folder) showFileResult(result);
        break;
    case JobPurpose::MdAgain:
    case JobPurpose::ShaAgain: {
        const onepass::Slot slot = purpose_ == JobPurpose::MdAgain ? onepass::MD : onepass::SHA;
        controls_.digestBoxes[slot]->setText(inShownCase(result.digests[slot]));
        // The read drew over the outcome; it is the shown file's still.
        showListCaption();
        if (!list_) strip_->announce(strip_->caption() + QStringLiteral(" 完成"));
        markListDigest();
        break;
    }
    }
    runPending();
}

void MainWindow::lateListFound(const std::optional<ListCheck>& list) {
    dropSettling();
    if (closed_ || stringView_) return;
    // The whole listing found nothing better: what is shown stands, its signature still
    // watched, and is not told again.
    const bool same = list.has_value() == list_.has_value() &&
                      (!list || (list->listPath == list_->listPath && list->line == list_->line));
    if (same) return;
    list_ = list;
    watchSignature();
    // While an algorithm change reads the shown file again, its end shows the outcome.
    if (isBusy()) return;
    if (list_) showListCaption();
    else strip_->setCaption(QStringLiteral("完成"));
    markListDigest();
}

void MainWindow::dropSettling() {
    if (!settling_) return;
    disconnect(settling_, &FileJob::listSettled, this, &MainWindow::lateListFound);
    settling_->deleteLater(); // it may be emitting
    settling_ = nullptr;
}

void MainWindow::showFileResult(const FileJobResult& result) {
    if (stringView_) switchToFileView();
    strip_->setCaption(QStringLiteral("完成"));
    const MainControls& c = controls_;
    for (int i = 0; i < onepass::kSlots; ++i) c.digestBoxes[i]->setText(inShownCase(result.digests[i]));
    c.fileNameBox->setText(jobFile_.shown);
    shownFile_ = jobFile_.native;
    c.fileViewFrame->setTitle(result.size < 0 ? QStringLiteral("计算文件哈希 [无法获取文件大小]")
                                         : QStringLiteral("计算文件哈希 [%1字节]").arg(result.size));
    c.createdBox->setText(result.created);
    c.modifiedBox->setText(result.modified);
    list_ = result.list;
    showListCaption();
    if (!list_) strip_->announce(QStringLiteral("完成"));
    describeControls();
    watchSignature();
}

void MainWindow::watchSignature() {
    if (!list_ || !list_->pendingSignature) return;
    // GnuPG is slower than the read was: its outcome joins the shown one when it comes.
    auto* watch = new SignatureWatch(list_->pendingSignature, this);
    connect(watch, &SignatureWatch::settled, this, [this, watch](const listsig::ListSignature& signature) {
        watch->deleteLater();
        if (!list_ || list_->pendingSignature != watch->check()) return; // another file by now
        SettleSignature(*list_, signature);
        if (!isBusy()) showListCaption(); // else the running job's end shows it
        markListDigest();
    });
}

// --- views ------------------------------------------------------------------------

void MainWindow::showView(bool stringView) {
    QWidget* front = stringView ? controls_.stringViewFrame : controls_.fileViewFrame;
    QWidget* back = stringView ? controls_.fileViewFrame : controls_.stringViewFrame;
    // Group boxes do not paint their background, so the one behind is hidden, not only covered.
    back->hide();
    front->show();
    front->raise();
}

void MainWindow::switchToFileView() {
    const MainControls& c = controls_;
    c.fileViewFrame->setTitle(QStringLiteral("计算文件哈希"));
    for (ResultBox* box : c.digestBoxes) box->clear();
    for (QLineEdit* box : {c.fileNameBox, c.createdBox, c.modifiedBox}) box->clear();
    shownFile_.clear();
    list_.reset();
    dropSettling();
    c.viewButton->setText(QStringLiteral("计算字符串>"));
    showView(false);
    stringView_ = false;
    describeControls();
}

void MainWindow::switchToStringView() {
    list_.reset();
    dropSettling();
    controls_.viewButton->setText(QStringLiteral("计算文件>"));
    QPlainTextEdit* text = controls_.textBox;
    if (!boxText().isEmpty()) {
        text->clear(); // hashes the empty text through the change handler
    } else {
        hashText();
    }
    showView(true);
    strip_->clear();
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
    QString text = controls_.textBox->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QChar(u'\n'));
    return text;
}

void MainWindow::hashText() {
    const QString text = boxText();
    hashedText_ = text;
    const MainControls& c = controls_;
    c.stringViewFrame->setTitle(QStringLiteral("计算字符串哈希 [%1字节,%2字]").arg(Cp936Length(text)).arg(text.size()));
    c.digestBoxes[onepass::MD]->setText(
        inShownCase(digests::ShownText(
            digests::HashString(text, MenuAlgorithm(AlgorithmMenu::MD, CheckerSettings.mdAlgorithm), useUnicode_))));
    c.digestBoxes[onepass::SHA]->setText(
        inShownCase(digests::ShownText(
            digests::HashString(text, MenuAlgorithm(AlgorithmMenu::SHA, CheckerSettings.shaAlgorithm), useUnicode_))));
    c.digestBoxes[onepass::CRC]->setText(inShownCase(Crc32OfText(text, useUnicode_)));
    describeControls();
}

void MainWindow::chooseEncoding(int index) {
    useUnicode_ = index != 0;
    hashText();
}

void MainWindow::clearText() {
    controls_.textBox->clear();
    controls_.textBox->setFocus();
}

void MainWindow::pasteText() {
    const QString clip = QGuiApplication::clipboard()->text();
    if (!clip.isEmpty()) controls_.textBox->setPlainText(clip);
}

// --- files ------------------------------------------------------------------------

void MainWindow::openFile() {
    if (deferWhileBusy([this] { openFile(); })) return;
    const QString path = dialogs::ShowOpenFile(this, QStringLiteral("打开文件"));
    if (!path.isEmpty()) hashFile(path);
}

// --- algorithm menus and copying ---------------------------------------------------

void MainWindow::showMdMenu() { popUpMenu(controls_.mdMenu, controls_.mdMenuButton); }
void MainWindow::showShaMenu() { popUpMenu(controls_.shaMenu, controls_.shaMenuButton); }

void MainWindow::popUpMenu(QMenu* menu, QWidget* button) {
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
    menu->popup(button->mapToGlobal(QPoint(0, button->height())), current);
    if (current) menu->setActiveAction(current);
}
void MainWindow::chooseMdAlgorithm(int index) { chooseAlgorithm(true, index); }
void MainWindow::chooseShaAlgorithm(int index) { chooseAlgorithm(false, index); }

void MainWindow::chooseAlgorithm(bool mdFamily, int index) {
    const MainControls& c = controls_;
    // Waits for a running file, so that label, check mark and digest always agree; the
    // menu has already moved its own mark, so put the marks back until then.
    if (deferWhileBusy([this, mdFamily, index] { chooseAlgorithm(mdFamily, index); })) {
        for (int i = 0; i < c.mdItems.size(); ++i) c.mdItems[i]->setChecked(i == CheckerSettings.mdAlgorithm);
        for (int i = 0; i < c.shaItems.size(); ++i) c.shaItems[i]->setChecked(i == CheckerSettings.shaAlgorithm);
        return;
    }
    const QList<QAction*>& items = mdFamily ? c.mdItems : c.shaItems;
    if (index < 0 || index >= items.size()) return;
    (mdFamily ? CheckerSettings.mdAlgorithm : CheckerSettings.shaAlgorithm) = index;
    QLabel* label = c.digestNames[mdFamily ? onepass::MD : onepass::SHA];
    label->setText(items[index]->text());
    label->adjustSize();
    for (QAction* item : items) item->setChecked(false);
    items[index]->setChecked(true);
    describeControls();
    if (stringView_) {
        hashText();
    } else if (!c.fileNameBox->text().isEmpty()) {
        // The shown file is read again for the one digest; busy meanwhile, so a drop or a
        // second change waits for it.
        startJob(mdFamily ? JobPurpose::MdAgain : JobPurpose::ShaAgain, shownFile_, {mdFamily, !mdFamily, false});
    }
}

void MainWindow::copyReport() {
    const MainControls& c = controls_;
    const QString crlf = QStringLiteral("\r\n");
    const auto row = [&c, &crlf](int slot) {
        return c.digestNames[slot]->text() + QStringLiteral(": ") + c.digestBoxes[slot]->text() + crlf;
    };
    QString report = row(onepass::MD) + row(onepass::SHA) + row(onepass::CRC);
    if (!stringView_) {
        report += QStringLiteral("文件: ") + c.fileNameBox->text() + crlf;
        report += QStringLiteral("大小: ") + c.fileViewFrame->title().mid(7) + crlf;
        report += QStringLiteral("创建时间: ") + c.createdBox->text() + crlf;
        report += QStringLiteral("修改时间: ") + c.modifiedBox->text() + crlf;
        if (list_) report += QStringLiteral("校验: %1 %2").arg(list_->listName, VerdictWord(*list_)) + crlf;
        if (list_ && !sigtext::Detail(*list_).isEmpty()) report += QStringLiteral("签名: ") + sigtext::Detail(*list_) + crlf;
    }
    ToClipboard(report);
}

void MainWindow::copyDigest(int index) {
    if (index < 0 || index >= onepass::kSlots) index = onepass::CRC;
    ToClipboard(controls_.digestBoxes[index]->text());
}

// --- the three dialogs: opened over the window, which goes on meanwhile --------------

OptionsDialog* MainWindow::openOptions() {
    OptionsDialog* dialog = OpenOptionsDialog(this);
    connect(dialog, &OptionsDialog::saved, this,
            [this](const CheckerSettingsData& saved) { recaseDigests(saved.lowerHash); });
    return dialog;
}

CompareDialog* MainWindow::openCompare() {
    ShownDigests shown;
    for (int i = 0; i < onepass::kSlots; ++i) {
        shown.algorithms[i] = controls_.digestNames[i]->text();
        shown.digests[i] = controls_.digestBoxes[i]->text();
    }
    return OpenCompareDialog(this, shown);
}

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
    // The read is cancelled, not waited for: on a slow medium the read in flight takes up to
    // a second or two to come back. The window and the settings go at once; the job's threads
    // are joined when the window is destroyed, after the event loop.
    if (job_) job_->cancel();
    dropSettling();
    hide();
    setup_.saveConfig();
    file_drop::Refuse(this);
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) dialog->close();
    setup_.quit();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Any quit of the application ends the program as a session end does. Qt would
    // otherwise first close every window, and this one refuses that close during a read
    // as it refuses the user's; the quit would then be dropped.
    if (watched == qApp && event->type() == QEvent::Quit) endSession();
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // Space presses a focused button on its release and Enter, as on the platform this
        // window comes from, presses it at once; a menu button opened so drops its menu
        // below itself.
        auto* button = qobject_cast<QPushButton*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (button && button->window() == this && button->isEnabled() && key->modifiers() == Qt::NoModifier &&
            !key->isAutoRepeat()) {
            const bool menuButton = button == controls_.mdMenuButton || button == controls_.shaMenuButton;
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
