#include "app/oak_winctrl.h"

#include "app/BatchStatusLine.h"
#include "app/EnabledFollower.h"
#include "app/FileDrop.h"
#include "app/FileRowActions.h"
#include "app/MyDocument.h"
#include "app/install_layout.h"
#include "app/oak_menuctrl.h"
#include "app/quit_signals.h"
#include "encoder/protocol.h"
#include "engine/output_naming.h"
#include "filelist/FileTableModel.h"
#include "platform/Dialogs.h"
#include "platform/OpenCommand.h"
#include "platform/Preferences.h"
#include "ui_MyDocument.h"
#include "ui_SizeWin.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoopLocker>
#include <QHeaderView>
#include <QIcon>
#include <QPointer>
#include <QProgressBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <thread>

oak_winctrl::oak_winctrl(MyDocument *owner) : document(owner) {
    defaultDirectory = createFileDirectory(QDir::homePath());
    initUDefault(Preferences::standardUserDefaults(), defaultDirectory);
    initController();
    scheduleSettings();
    mediaFiles.clear();
    beNotRunning = 1;
    tempExecPath = resourceFolder() + QStringLiteral("/ffmpeg");
    realExecPath = tempExecPath;
    typeArray = {"mpg", "mlv", "mpe", "mpeg", "dat", "m2v", "vob",
                 "tp",  "ts",  "avi", "mov",  "asf", "mp4"};
    initCustomOptionValues();

    // Loading the window description connects the controls; then the window load runs.
    ui = std::make_unique<Ui::MyDocument>();
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    button_add = ui->button_add;
    button_remove = ui->button_remove;
    button_clear = ui->button_clear;
    button_encode = ui->button_encode;
    button_stop = ui->button_stop;
    text_save = ui->text_save;
    button_channel = ui->button_channel;
    button_fps = ui->button_fps;
    button_size = ui->button_size;
    slider_abitrate = ui->slider_abitrate;
    text_abitrate = ui->text_abitrate;
    slider_asrate = ui->slider_asrate;
    text_asrate = ui->text_asrate;
    slider_vbitrate = ui->slider_vbitrate;
    text_vbitrate = ui->text_vbitrate;
    button_setting = ui->button_setting;
    tableView = ui->tableView;
    indicator = ui->indicator;
    batchStatus = new BatchStatusLine(this);
    ui->layout_progress->addWidget(batchStatus);

    connect(button_add, &QToolButton::clicked, this, &oak_winctrl::addFile);
    connect(button_remove, &QToolButton::clicked, this, &oak_winctrl::removeAFile);
    connect(button_clear, &QToolButton::clicked, this, &oak_winctrl::removeAll);
    connect(button_encode, &QToolButton::clicked, this, &oak_winctrl::runFFMPEG);
    connect(button_stop, &QToolButton::clicked, this, &oak_winctrl::stopFFMPEG);
    connect(ui->button_save, &QAbstractButton::clicked, this, &oak_winctrl::saveFile);
    connect(ui->button_open, &QAbstractButton::clicked, this, &oak_winctrl::openWindow);
    connect(ui->action_new, &QAction::triggered, this, [] { MyDocument::newDocument(); });
    connect(ui->action_close, &QAction::triggered, this, &QWidget::close);
    connect(ui->action_save, &QAction::triggered, this, [this] {
        if (document)
            document->saveDocument();
    });
    connect(ui->action_quit, &QAction::triggered, qApp, &oak_winctrl::closeEveryWindow);
    connect(ui->action_help, &QAction::triggered, &oak_menuctrl::shared(), &oak_menuctrl::gotoHelp);
    connect(ui->action_about, &QAction::triggered, this,
            [this] { oak_menuctrl::shared().showAbout(this); });

    // The list and run commands in the menu, with their keys, as able as their buttons.
    const std::pair<QAction *, QToolButton *> commands[] = {
        {ui->action_add, button_add},     {ui->action_remove, button_remove},
        {ui->action_clear, button_clear}, {ui->action_encode, button_encode},
        {ui->action_stop, button_stop},
    };
    for (const auto &[action, button] : commands) {
        connect(action, &QAction::triggered, button, &QAbstractButton::click);
        followEnabled(button, [action = action](bool on) { action->setEnabled(on); });
    }
    ui->action_stop->setShortcuts(
        {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)});
    ui->action_encode->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // A value and its unit look as able as the control that sets them.
    const std::tuple<QWidget *, QWidget *, QWidget *> values[] = {
        {slider_abitrate, text_abitrate, ui->unit_abitrate},
        {slider_asrate, text_asrate, ui->unit_asrate},
        {slider_vbitrate, text_vbitrate, ui->unit_vbitrate},
        {button_fps, nullptr, ui->unit_fps},
    };
    for (const auto &[control, field, unit] : values) {
        followEnabled(control, [field = field, unit = unit](bool on) {
            if (field)
                field->setEnabled(on);
            unit->setEnabled(on);
        });
    }

    for (const QString &title : std::as_const(schedule))
        button_setting->addItem(title);
    button_channel->addItems(channels);
    button_fps->addItems(fps);
    // Only the H.264 presets, whose encoder keeps the source's rate, show it: a custom
    // MPEG-4 picture cannot be given it.
    if (auto *items = qobject_cast<QStandardItemModel *>(button_fps->model())) {
        const int source = button_fps->findText(QString::fromLatin1(protocol::FrameRateOfSource));
        if (source >= 0)
            items->item(source)->setFlags(Qt::NoItemFlags);
    }
    button_size->addItems(SettingsModel::size);
    connect(button_setting, &QComboBox::activated, this, &oak_winctrl::getScheduleSettings);
    connect(button_size, &QComboBox::activated, this, &oak_winctrl::getSize);
    connect(slider_abitrate, &QSlider::valueChanged, this, &oak_winctrl::getABitrate);
    connect(slider_asrate, &QSlider::valueChanged, this, &oak_winctrl::getASRate);
    connect(slider_vbitrate, &QSlider::valueChanged, this, &oak_winctrl::getVBitrate);

    // A closing window goes once its last child has ended.
    connect(&children, &ChildProcesses::allEnded, this, [this] {
        if (closing)
            QTimer::singleShot(0, this, &QWidget::close);
    });

    acceptFileDrops(this);

    // The whole preset titles in the popup's list, however narrow the popup.
    int widest = 0;
    for (int i = 0; i < button_setting->count(); ++i)
        widest = std::max(widest, button_setting->view()->fontMetrics().horizontalAdvance(
                                      button_setting->itemText(i)));
    button_setting->view()->setMinimumWidth(widest +
                                            4 * style()->pixelMetric(QStyle::PM_ButtonMargin));
    // Where the window was last time, in a key of its own.
    restoreGeometry(QSettings(QStringLiteral("Tovaline"), QStringLiteral("Tovaline"))
                        .value(QStringLiteral("window/geometry"))
                        .toByteArray());

    loadSizeWin();
    awakeFromNib();
    if (document)
        document->windowControllerDidLoadNib(this);
    setWindowTitle(windowTitleForDocumentDisplayName(QString()));
}

// Children still alive are killed without waiting for them, as `children` goes first.
oak_winctrl::~oak_winctrl() {
    deallocCustomOptionValues();
}

QString oak_winctrl::windowTitleForDocumentDisplayName(const QString &) {
    return QStringLiteral("Tovaline");
}

void oak_winctrl::awakeFromNib() {
    setButtons();
    setSlider();
    initSavePathAndSetting();
    setSchedualSettings();

    tableModel = new FileTableModel(mediaFiles, this);
    tableView->setModel(tableModel);
    tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The File column takes the room the others leave.
    tableView->horizontalHeader()->setStretchLastSection(false);
    tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tableView->setColumnWidth(0, 200);
    tableView->setColumnWidth(1, 72);
    tableView->setColumnWidth(2, 56);
    tableView->setColumnWidth(3, 84);
    setUpFileRowActions(this);
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &oak_winctrl::tableViewSelectionDidChange);
    // A reset empties the selection without telling it: the buttons follow all the same.
    connect(tableModel, &QAbstractItemModel::modelReset, this,
            &oak_winctrl::tableViewSelectionDidChange);

    indicator->setRange(0, 10000);
    indicator->setValue(0);
    indicator->setTextVisible(true);
}

namespace {

// The normal image, and the alternate one while the button is held down.
void setImages(QToolButton *button, const QString &normal, const QString &alternate) {
    const QIcon up(QStringLiteral(":/images/") + normal);
    const QIcon down(QStringLiteral(":/images/") + alternate);
    button->setIcon(up);
    QObject::connect(button, &QToolButton::pressed, button,
                     [button, down] { button->setIcon(down); });
    QObject::connect(button, &QToolButton::released, button, [button, up] { button->setIcon(up); });
}

} // namespace

void oak_winctrl::setButtons() {
    const std::tuple<QToolButton *, const char *, const char *, bool> buttons[] = {
        {button_add, "add_1", "add_2", true},        {button_remove, "remove_1", "remove_2", false},
        {button_clear, "clear_1", "clear_2", false}, {button_encode, "encode_1", "encode_2", false},
        {button_stop, "stop_1", "stop_2", false},
    };
    for (const auto &[button, normal, alternate, enabled] : buttons) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        if (!enabled)
            button->setEnabled(false);
        setImages(button, normal, alternate);
    }
}

bool oak_winctrl::openAWindowInAnotherThread(const QString &folder) {
    return opencmd::launch(folder);
}

void oak_winctrl::openWindow() {
    const QString folder = text_save->text();
    QPointer<oak_winctrl> window(this);
    std::thread([folder, window] {
        if (openAWindowInAnotherThread(folder))
            return;
        QMetaObject::invokeMethod(qApp, [window, folder] {
            dialogs::runAlertPanel(window, QStringLiteral("Sorry!"),
                                   QStringLiteral("The folder %1 could not be shown.").arg(folder));
        });
    }).detach();
}

void oak_winctrl::closeEveryWindow() {
    // Not QApplication::closeAllWindows: it stops at the first window that defers its close,
    // as a window does while its children end.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        auto *window = qobject_cast<oak_winctrl *>(widget);
        if (!window || !window->isVisible())
            continue;
        if (!window->close() && !window->closing)
            return;
    }
}

void oak_winctrl::closeEvent(QCloseEvent *event) {
    // A person closing or quitting is asked before a conversion is cut short; a quit
    // signal is not, nor a window already on its way out.
    if (!closing && !quittingOnSignal() && conversion && conversion->isRunning() &&
        !dialogs::askStopAndClose(this)) {
        event->ignore();
        return;
    }
    if (!children.isEmpty()) {
        // Let the encoder finish the file it was writing, and end the probes; the window
        // goes once they have ended, and the application does not quit before that.
        event->ignore();
        if (!closing) {
            closing = true;
            quitLock = std::make_unique<QEventLoopLocker>();
            hide();
            // The files still waiting for their probe are not added to a closing window.
            releaseProbe();
            aTaskArray.clear();
            _taskOrder = _taskNumber = 0;
            stopFFMPEG();
            children.killAll(ffmpeg());
            // An encoder that does not end when asked is ended outright.
            QTimer::singleShot(stopTimeoutMs, this, [this] { children.killAll(); });
        }
        return;
    }
    event->accept();
    QSettings(QStringLiteral("Tovaline"), QStringLiteral("Tovaline"))
        .setValue(QStringLiteral("window/geometry"), saveGeometry());
    quitLock.reset();
    if (!closed) {
        closed = true;
        emit windowDidClose();
    }
}
