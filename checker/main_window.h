// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "file_job.h"
#include "main_controls.h"
#include "progress_strip.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class CompareDialog;
class OptionsDialog;
class QMenu;

// What the window takes from the process at start. Tests set their own folder, settings
// and quit routines; the program passes its real ones.
struct MainWindowSetup {
    QByteArrayList arguments;   // argv[1..], raw bytes
    QString programFolder;      // where a bare name from the command line is looked up
    std::function<void()> loadConfig;
    std::function<void()> saveConfig;
    std::function<void()> quit; // once the window has closed; default: quit the application
};

// Kestrune's main window. A file is hashed by a FileJob on worker threads; the window
// starts the job and shows its result when it finishes, and the strip is drawn by the
// job meanwhile. While a file is read:
//   - a dropped or opened file, 打开..., 计算字符串> and an algorithm change wait and run
//     in order after it;
//   - 复制, 比较 and the copy buttons act on what the window shows (the previous file's
//     digests), 关于 and 选项 open at once, and a letter case saved in 选项 is the case
//     the finished digests are shown in;
//   - the user's close is refused; a session end, a termination signal or any quit of
//     the application goes ahead at once: the read is cancelled, the window goes, the
//     settings are saved and the program ends once the read in flight has come back.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowSetup setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Command line and settings, then the first file or view. The controls are built with
    // the window.
    void load();
    // Hashes the file, or queues it behind the running job. A folder changes nothing.
    void hashFile(const QString& path);
    void hashFile(const QByteArray& nativePath);

    bool isBusy() const { return job_ != nullptr; }
    bool isStringView() const { return stringView_; }
    bool usesUnicode() const { return useUnicode_; }
    QByteArray commandLineFile() const { return commandLineFile_; }
    ProgressStrip& progressStrip() { return *strip_; }

    // The session is ending, the process was asked to terminate or the application
    // quits: closes even while a file is read.
    void endSession();

    // What the controls do, by what they are for.
    void openFile();               // cmdOpen
    void toggleView();             // cmdType
    void clearText();              // cmdClear
    void pasteText();              // cmdPaste
    void chooseEncoding(int index); // optChar_0 ANSI, optChar_1 Unicode
    void showMdMenu();             // cmdMDType
    void showShaMenu();            // cmdSHAType
    void chooseMdAlgorithm(int index);  // mnuMDType_i
    void chooseShaAlgorithm(int index); // mnuSHAType_i
    void copyReport();             // cmdCopy
    void copyDigest(int index);    // cmdCopyHash_i
    OptionsDialog* openOptions();  // cmdSet
    CompareDialog* openCompare();  // cmdCompare: null when no digest is shown
    void openAbout();              // cmdAbout

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct FileRequest {
        QByteArray native;
        QString shown;
    };
    // What the running job was started for: a file's three digests, or one digest of the
    // shown file again after an algorithm change.
    enum class JobPurpose { File, MdAgain, ShaAgain };
    class JobStrip;

    void buildControls();
    void connectHandlers();
    void applySettings();
    void showView(bool stringView);
    void switchToFileView();
    void switchToStringView();
    void hashText();
    QString boxText() const; // the string view's text as hashed
    QString inShownCase(const QString& digest) const;
    // A letter case saved in 选项: the digests on show take it at once.
    void recaseDigests(bool lowerCase);
    void chooseAlgorithm(bool mdFamily, int index);
    // Below its button when opened from the keyboard, at the pointer after a click.
    void popUpMenu(QMenu* menu, QWidget* button);
    // Screen-reader names and descriptions of the controls whose meaning follows the
    // window's state (the chosen algorithms, the view, the file's size).
    void describeControls();
    // The ring and screen-reader description on the box that shows the list's algorithm,
    // and the outcome over the strip.
    void markListDigest();
    void showListCaption();
    void startFile(const FileRequest& file);
    void startJob(JobPurpose purpose, const QByteArray& path, std::array<bool, onepass::kSlots> want);
    void jobFinished(const FileJobResult& result);
    // The outcome of the whole look-up beside the shown file, after its job finished.
    void lateListFound(const std::optional<ListCheck>& list);
    void dropSettling();
    void showFileResult(const FileJobResult& result);
    // Shows the list's signature once GnuPG answers, when it had not by the end of the read.
    void watchSignature();
    // Runs action now, or after the running job when busy.
    bool deferWhileBusy(std::function<void()> action);
    void runPending();
    void finishClose();

    MainWindowSetup setup_;
    MainControls controls_;
    QByteArray commandLineFile_;
    bool stringView_ = false;
    bool useUnicode_ = false;

    std::unique_ptr<ProgressStrip> strip_;
    std::unique_ptr<JobStrip> jobStrip_;
    FileJob* job_ = nullptr; // a child of the window; null when idle
    // The finished job of the shown file while its folder's listing goes on; null when none.
    FileJob* settling_ = nullptr;
    JobPurpose purpose_ = JobPurpose::File;
    FileRequest jobFile_;  // the file the running job reads
    QByteArray shownFile_; // native bytes of the path in the file name box
    QString hashedText_;   // the string view's text the digests belong to
    std::optional<ListCheck> list_; // what a list beside the shown file said, until another is shown
    QList<std::function<void()>> pending_;
    bool ending_ = false;
    bool closed_ = false;

    bool menuFromKeyboard_ = false; // the menu button was pressed with Space or Enter
};
