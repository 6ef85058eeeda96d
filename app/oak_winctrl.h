#pragma once

#include "engine/ChildProcesses.h"
#include "engine/Conversion.h"
#include "engine/argument_list.h"
#include "engine/probe_reader.h"
#include "filelist/MediaFile.h"
#include "settings/SettingsModel.h"

#include <QList>
#include <QMainWindow>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

class BatchStatusLine;
class QComboBox;
class QDialog;
class QEventLoopLocker;
class QLineEdit;
class QProgressBar;
class QSlider;
class QTableView;
class QToolButton;
class FileTableModel;
class MyDocument;
namespace Ui {
class MyDocument;
class SizeWin;
} // namespace Ui

// The main window and the state of its conversions: the file list, the settings shown,
// the conversion run and the duration probe. Its operations are defined by subsystem in
// app/oak_winctrl_<subsystem>.cpp, one section of this header per file.
class oak_winctrl : public QMainWindow, public SettingsModel {
    Q_OBJECT

public:
    // --- oak_winctrl.cpp: construction, window load, tear-down, the buttons' images, the
    // output folder shown.
    explicit oak_winctrl(MyDocument *document = nullptr);
    ~oak_winctrl() override;
    static QString windowTitleForDocumentDisplayName(const QString &displayName);
    void awakeFromNib();
    void setButtons();
    void openWindow();
    static bool openAWindowInAnotherThread(const QString &folder);
    // File > Quit and the quit signals: closes every window, each ending its children
    // first; stops only at a window that refuses to close.
    static void closeEveryWindow();

signals:
    // The window has closed and its children have ended: its document may go.
    void windowDidClose();

protected:
    void closeEvent(QCloseEvent *event) override;

public:
    // --- oak_winctrl_run.cpp: the conversion run, its argument lists and output names.
    void runFFMPEG();
    void stopFFMPEG();
    void establishTaskArray();
    void changeStatus(const MediaFilePtr &record, const QString &status,
                      const QString &detail = QString());
    int isFormatMatch() const;
    bool isRunning() const { return beNotRunning == 0; }
    // The encoder child of the file being converted; none between files.
    QProcess *ffmpeg() const { return conversion ? conversion->process() : nullptr; }
    // The output path of the file being converted; empty between files.
    QString file_save() const { return conversion ? conversion->output() : QString(); }
    QString parseFileFormat() const;
    ControlValues controlValues() const; // what the seven controls show now
    void establishArguments();
    QString appendPath(const QString &path, const QString &suffix) const;

private:
    void startFile(bool runStart);
    void launchEncoder();
    void encoderEnded(QProcess *process, int exitCode, QProcess::ExitStatus exitStatus);
    void encoderFailedToStart(QProcess *process);
    void endRun(const MediaFilePtr &ended, const Conversion::Verdict &verdict);

public:
    // --- oak_winctrl_probe.cpp: the duration probe of added files.
    void startTask(const QString &path);
    // The probe's reader; its twin without the underscore, readPipe, reads a conversion.
    void readPipe_(QProcess *process);

private:
    void probeEndedWithoutVerdict(QProcess *process);
    void refusePath(const QString &message = QString());
    void alertFromEventLoop(const QString &message, const std::function<void()> &then);
    void releaseProbe();
    void moveChainOn();
    void probeFailedToStart(QProcess *process);
    void showProbeProgress();

public:
    // --- oak_winctrl_progress.cpp: the progress bar during a conversion.
    void readPipe(QProcess *process);
    double indicatorMaxValue() const { return indicatorMax; }
    double indicatorDoubleValue() const { return indicatorValue; }

private:
    void setIndicatorValue(double value);
    void applyIndicator();

public:
    // --- oak_winctrl_filelist.cpp: the file list and its buttons.
    void addFile();
    // Probes the paths one after another and lists those the encoder can read, as for the
    // Add dialog's answer; files named at start-up come this way too. Empty: nothing to do.
    void addPaths(const QStringList &paths);
    // Files named at start-up (the command line, "Open With"): folders are searched through
    // as when dropped, the other paths probed as named.
    void addNamedPaths(const QStringList &paths);
    void addAFile(const QString &duration);
    void removeAFile();
    void removeAll();
    void activeEncodeButton();
    void activeRemoveButton();
    void activeClearButton();
    void tableViewSelectionDidChange();

    // --- oak_winctrl_panel.cpp: the settings panel.
    void setSlider();
    int getIncrease(QSlider *slider) const;
    void setSlider(const QString &value, QSlider *slider, const QString &key);
    void setPUPButton(const QString &value, QComboBox *popup, const QString &key);
    void setText(const QString &text, QLineEdit *field);
    void setSetting(const QStringList &values);
    void disableControll(int enabled);
    void disableControllFroAudio();
    void getScheduleSettings();
    void displayNewFormat(const QString &format);
    void getChannel() {}
    void getFPS() {}
    void getABitrate();
    void getASRate();
    void getVBitrate();
    void displaySlider(QSlider *slider, const QStringList &array, QLineEdit *field);

private:
    void selectEmptyItem(QComboBox *popup);
    void showPreset(const QString &title);
    void enableOptions(Slots opens); // the option controls the preset lets the user change

public:
    // --- oak_winctrl_sizewin.cpp: the custom frame size dialog.
    void getSize();
    void acceptSize();
    void declineSize();

private:
    void loadSizeWin();

public:
    // --- oak_winctrl_folder.cpp: the output folder and the restore of saved choices.
    void saveFile();
    void initSavePathAndSetting();
    void setSchedualSettings();
    // Stores a choice; the first time the store cannot be written, the user learns that
    // choices will not outlive this run, and why.
    void rememberChoice(const QVariant &value, const QString &key);

    // The state, in declared order.
    // Window controls, connected at window load.
    QToolButton *button_add = nullptr;
    QToolButton *button_remove = nullptr;
    QToolButton *button_clear = nullptr;
    QToolButton *button_encode = nullptr;
    QToolButton *button_stop = nullptr;
    QLineEdit *text_save = nullptr;
    QComboBox *button_channel = nullptr;
    QComboBox *button_fps = nullptr;
    QComboBox *button_size = nullptr;
    QSlider *slider_abitrate = nullptr;
    QLineEdit *text_abitrate = nullptr;
    QSlider *slider_asrate = nullptr;
    QLineEdit *text_asrate = nullptr;
    QSlider *slider_vbitrate = nullptr;
    QLineEdit *text_vbitrate = nullptr;
    QComboBox *button_setting = nullptr;

    // The file list and its table.
    QList<MediaFilePtr> mediaFiles;
    QTableView *tableView = nullptr;
    FileTableModel *tableModel = nullptr;

    // The conversion run.
    std::unique_ptr<Conversion> conversion; // the file being converted; none between files
    QStringList arguArray;
    int beNotRunning = 1;
    QList<MediaFilePtr> trueTaskArray;
    int taskOrder = 0;
    int taskNumber = 0;
    QString tempExecPath;
    QString realExecPath;
    QString defaultDirectory;
    QProgressBar *indicator = nullptr;
    // How long an encoder may take to end after a stop request before it is killed.
    int stopTimeoutMs = 15000;
    BatchStatusLine *batchStatus = nullptr; // the whole run, beside the bar

    // The custom frame size dialog.
    QDialog *sizeWin = nullptr;
    QLineEdit *text_customesize = nullptr;
    QString newFrameSize;

    // The duration probe of added files.
    QProcess *aTask = nullptr;
    QStringList aTaskArray;
    // The paths waiting for their probe; taskOrder and taskNumber, without the underscore,
    // count the run's files.
    int _taskOrder = 0;
    int _taskNumber = 0;
    ProbeReader probeReader; // outputContext_
    // How long a probe may take to give its verdict before it is ended and refused.
    int probeTimeoutMs = 15000;

    QStringList typeArray;

private:
    MyDocument *document = nullptr;
    std::unique_ptr<Ui::MyDocument> ui;
    std::unique_ptr<Ui::SizeWin> sizeUi;
    bool sizeAnswered = false; // the size dialog ended through one of its buttons
    // The bar's scale and value: they stand from one file to the next until the next file's
    // duration is read.
    double indicatorMax = 0.0;
    double indicatorValue = 0.0;
    bool closing = false;
    bool closed = false; // windowDidClose has been said: once per window
    std::unique_ptr<QEventLoopLocker> quitLock;
    QString sizeBeforeCustom = QStringLiteral("320*240"); // the size shown before "Custom Size"
    // Last: its children go first when the window does.
    ChildProcesses children{this};
};
