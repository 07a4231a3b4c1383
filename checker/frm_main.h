#pragma once

#include "hash.h"
#include "onepass.h"
#include "progress_strip.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class cls_CRC32;

// What the window takes from the process at start. Tests set their own folder and
// settings routines; the program passes its real ones.
struct MainWindowSetup {
    QByteArrayList arguments;   // argv[1..], raw bytes
    QString programFolder;      // where a bare name from the command line is looked up
    std::function<void()> loadConfig;
    std::function<void()> saveConfig;
};

// ResolveCommandLineFile, relative names from the working folder.
QByteArray CommandLineFile(const QByteArrayList& arguments, const QString& programFolder);

// File times as the window shows them; "None" when the file cannot be opened or the file
// system keeps no such time.
QString GetCreateTime(const QByteArray& nativePath);
QString GetModifyTime(const QByteArray& nativePath);
// fileTime counts 100 ns since 1601-01-01 00:00 UTC; shown in local time as
// yyyy-MM-dd HH:mm:ss, or "None" for zero.
QString FormatFileTime(quint64 fileTime);
quint64 FileTimeFromUnix(qint64 seconds, qint64 nanoseconds);

class frm_Main : public QWidget {
    Q_OBJECT
public:
    explicit frm_Main(MainWindowSetup setup, QWidget* parent = nullptr);
    ~frm_Main() override;

    // The load step: command line, settings, controls, fonts, then the first file or view.
    void Form_Load();
    void InitSet();
    // False when the path is an existing folder. While another file is being read the
    // request waits and runs after it.
    bool ShellCalcFileHash(const QString& strFileName);
    bool ShellCalcFileHash(const QByteArray& nativePath);

    bool isBusy() const { return bBusy; }
    bool isStringView() const { return bStringView; }
    bool usesUnicode() const { return bUseUnicode; }
    QByteArray commandLineFile() const { return strCmdFile; }
    ProgressStrip& progressStrip() { return *strip_; }
    const cls_CRC32* crcAccumulator() const { return crc_.get(); }

    // Session end: the close goes ahead even while a file is being read.
    void SessionEnding();

    // Handlers, by control name.
    void cmdOpen_Click();
    void cmdType_Click();
    void cmdClear_Click();
    void cmdPaste_Click();
    void optChar_Click(int index);
    void txtString_Change();
    void cmdMDType_Click();
    void cmdSHAType_Click();
    void mnuMDType_Click(int index);
    void mnuSHAType_Click(int index);
    void cmdCopy_Click();
    void cmdCopyHash_Click(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct FileRequest {
        QByteArray native;
        QString shown;
    };

    template <class T> T* control(const char* name) const;
    void BuildControls();
    void ConnectHandlers();
    void ShowView(bool stringView);
    void SwitchToFileView();
    void SwitchToStringView();
    void Recalculate();
    QString StringText() const; // txtString's text as hashed
    void AlgorithmChosen(bool mdFamily, int index);
    bool CalcFile(const FileRequest& request);
    // The wanted digests of the file, in one read, with the strip showing each stage.
    std::array<QString, onepass::kSlots> RunDigests(const QByteArray& path, std::array<bool, onepass::kSlots> want);
    FileHashContext HashContext() const;
    cls_CRC32& Crc();
    // Runs action now, or after the file being read when busy.
    bool DeferWhileBusy(std::function<void()> action);
    void RunPending();
    void FinishClose();

    MainWindowSetup setup_;
    QByteArray strCmdFile;
    std::unique_ptr<cls_CRC32> crc_;
    bool bBusy = false;
    bool bStringView = false;
    bool bUseUnicode = false;

    std::unique_ptr<ProgressStrip> strip_;
    QByteArray shownFile_; // native bytes of the path in txtFileName
    QString hashedText_;   // txtString text the digests belong to
    QList<std::function<void()>> pending_;
    bool draining_ = false;
    bool sessionEnding_ = false;
    bool closed_ = false;

    QMenu* mnuMDHash = nullptr;
    QMenu* mnuSHAHash = nullptr;
    QList<QAction*> mnuMDType;
    QList<QAction*> mnuSHAType;
};
