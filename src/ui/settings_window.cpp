#include "ui/settings_window.h"

#include "settings/current_choice.h"
#include "settings/shown_text.h"
#include "settings/regional.h"
#include "settings/setting_edits.h"
#include "settings/setting_table.h"
#include "settings/settings_file.h"
#include "ui/advanced_dialog.h"
#include "ui/board_controller.h"
#include "ui/edit_history.h"
#include "ui/messages.h"
#include "ui/motor_current_dialog.h"
#include "ui/recent_files.h"
#include "ui/status_panels.h"
#include "ui/tune_dialog.h"
#include "ui/widgets.h"
#include "ui/window_look.h"
#include "ui_settings_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QOperatingSystemVersion>
#include <QScreen>
#include <QSessionManager>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

namespace {

using Model = SettingsModel;

const QString WindowName = QStringLiteral("TMC262 Driver Setting");
const QString FileFilter = QStringLiteral("TMC262 settings (*.tmc262);;All files (*)");
// How long the tip says what an editable list takes.
constexpr int ListHintMs = 8000;

// The labels that show the model's texts: the current displays and the
// captions that change with the settings.
struct ShownLabel {
    const char *control;
    Model::LabelControl Model::*label;
    enum { Text, ShownOnly, FixedBox } kind;   // text with its size; shown or not; text in a box of its own size
};
const ShownLabel shownLabels[] = {
    {"drivePeakLabel", &Model::drivePeak, ShownLabel::Text},
    {"driveRmsLabel", &Model::driveRms, ShownLabel::Text},
    {"holdRmsLabel", &Model::holdRms, ShownLabel::Text},
    {"hysteresisDecrementLabel", &Model::hysteresisDecrementCaption, ShownLabel::Text},
    {"hysteresisEndLabel", &Model::hysteresisEndCaption, ShownLabel::Text},
    {"hysteresisStartLabel", &Model::hysteresisStartCaption, ShownLabel::ShownOnly},
    {"driverOffLabel", &Model::driverOffWarning, ShownLabel::ShownOnly},
    {"driverOffHintLabel", &Model::driverOffHint, ShownLabel::ShownOnly},
    {"steppingOffLabel", &Model::steppingOffWarning, ShownLabel::FixedBox},
};

QKeySequence standardOr(QKeySequence::StandardKey key, const QKeySequence &fallback)
{
    const QKeySequence sequence(key);
    return sequence.isEmpty() ? fallback : sequence;
}

// Where the window follows Windows' ways: File > Exit, the first save in
// the documents folder, no manual page.
bool onWindows()
{
    return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
}

// A control set to the model's value, without its change event, where it
// shows another.
template <typename Box, typename Value, typename Setter>
void showValue(Box *box, Value shown, Value wanted, Setter set)
{
    if (shown == wanted)
        return;
    const QSignalBlocker quiet(box);
    (box->*set)(wanted);
}

void showEnabledAndShown(QWidget *control, const QWidget *window, bool enabled, bool shown)
{
    if (control->testAttribute(Qt::WA_Disabled) == enabled)
        control->setEnabled(enabled);
    if (control->isVisibleTo(window) != shown)
        control->setVisible(shown);
}

// The one local file a drag carries, or an empty string.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

SettingsWindow::SettingsWindow(QWidget *parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::SettingsWindow>())
{
    readRegionalSettings();
    // The window's font is set before the controls are built, so that each
    // control takes it as it is made instead of all of them again after.
    // Where the desktop asks for larger text, the form grows with it.
    const double scale = formScale(chooseWindowFonts(font()).dialog);
    const WindowFonts fonts = chooseWindowFonts(font(), scale);
    setFont(fonts.dialog);
    setObjectName(QStringLiteral("settingsWindow"));
    // The layout's form is the central widget, under the menu bar and over
    // the status bar; the window is as large as they are together.
    setCentralWidget(new QWidget);
    m_ui->setupUi(centralWidget());
    for (const SettingEntry &entry : settingEntries()) {
        if (!entry.control)
            continue;
        QWidget *control = centralWidget()->findChild<QWidget *>(QLatin1String(entry.control));
        Q_ASSERT(control);
        m_controls.emplace_back(&entry, control);
    }
    for (const ShownLabel &shown : shownLabels)
        m_shownLabels.push_back(centralWidget()->findChild<QLabel *>(QLatin1String(shown.control)));
    scaleForm(centralWidget(), scale);
    centralWidget()->setFixedSize(centralWidget()->size() * scale);
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setFixedHeight(qRound(23 * scale));   // the layout's 414 pixels less the form's 391
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(driverIcon());
    finishFormLook(*m_ui, centralWidget(), fonts, statusBar(), palette());
    m_statusPanels = std::make_unique<StatusPanels>(statusBar(), scale);

    // The lists' items as the layout writes them, for showRegionalTexts.
    for (QComboBox *box : centralWidget()->findChildren<QComboBox *>()) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        if (!items.isEmpty())
            m_layoutItems.push_back({box, items});
    }
    showRegionalTexts();

    m_history = new EditHistory(m_model, [this] { showModel(); }, this);
    setUpActions();
    restrictControlInput(this);
    resetToStartUp();
    bindControls();
    m_recentFiles->restore();
    m_board->restorePort();
    m_board->restoreQuickConnect();
    {
        const QSignalBlocker quiet(m_quickConnectAction);   // shown as remembered, not stored again
        m_quickConnectAction->setChecked(m_board->isQuickConnect());
    }
}

SettingsWindow::~SettingsWindow()
{
    // The controls go after the settings model: what they report while they
    // go (a box losing the focus) reaches no handler.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    delete m_board;
    m_board = nullptr;
}

void SettingsWindow::showRegionalTexts()
{
    for (const auto &[box, items] : m_layoutItems)
        for (int i = 0; i < items.size(); ++i)
            if (const QString shown = withRegionalNumbers(items[i]); box->itemText(i) != shown)
                box->setItemText(i, shown);
    // Each setting's control says what it sets (the interpolation switch
    // keeps the hint of its own).
    for (const auto &[entry, control] : m_controls)
        if (control != m_ui->interpolationCheckBox)
            control->setToolTip(withRegionalNumbers(settingHelp(QLatin1String(entry->name))));
}

void SettingsWindow::resetToStartUp()
{
    // The controls' start values, the current displays, the start-up image
    // and both shadow words.
    m_model = SettingsModel();
    m_history->clear();
    m_startSettings = m_model.settings();
    showModel();
}

// ---- the actions ----------------------------------------------------------

void SettingsWindow::setUpActions()
{
    const auto action = [this](const QString &text, const char *name, auto handler) {
        auto *made = new QAction(text, this);
        made->setObjectName(QLatin1String(name));
        connect(made, &QAction::triggered, this, [handler] { runHandler(handler); });
        return made;
    };

    // Settings files: Save writes to the file last opened or saved, Save As
    // asks for one.
    m_openAction = action(QStringLiteral("&Open..."), "ActionOpenSettings", [this] { openWithDialog(); });
    m_openAction->setShortcut(QKeySequence::Open);
    m_saveAction = action(QStringLiteral("&Save"), "ActionSaveSettings", [this] {
        if (m_settingsPath.isEmpty())
            saveAs();
        else
            saveSettings(m_settingsPath);
    });
    m_saveAction->setShortcut(QKeySequence::Save);
    m_saveAsAction = action(QStringLiteral("Save &As..."), "ActionSaveSettingsAs", [this] { saveAs(); });
    m_saveAsAction->setShortcut(standardOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    // File > Exit on Windows, whose programs have no key for it (Alt+F4
    // closes the window); Quit, Ctrl+Q, elsewhere.
    m_quitAction = action(onWindows() ? QStringLiteral("E&xit") : QStringLiteral("&Quit"), "ActionQuit", [this] { close(); });
    m_quitAction->setShortcut(onWindows() ? QKeySequence(QKeySequence::Quit)
                                          : standardOr(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    // The board.
    m_connectAction = action(QStringLiteral("&Connect"), "ActionConnect", [this] { m_board->connectOrDisconnect(); });
    // Read as a view is refreshed (F5); Write with Ctrl+W, which closes a
    // document elsewhere: this window closes with Quit alone.
    m_readAction = action(QStringLiteral("&Read Settings"), "ActionReadSettings", [this] { m_board->read(); });
    m_readAction->setShortcut(standardOr(QKeySequence::Refresh, QKeySequence(Qt::Key_F5)));
    m_writeAction = action(QStringLiteral("&Write Settings"), "ActionWriteSettings", [this] { m_board->write(); });
    m_writeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // "Write and Verify": the write, then a read of the board that compares
    // everything it holds with what was written; a difference is said.
    m_writeVerifyAction =
        action(QStringLiteral("Write and &Verify"), "ActionWriteAndVerify", [this] { m_board->writeAndVerify(); });
    // Escape ends the connect or the exchange under way, wherever the focus
    // is in the window (a dialog's Escape stays the dialog's).
    m_cancelAction = action(QStringLiteral("Ca&ncel"), "ActionCancel", [this] { m_board->cancel(); });
    m_cancelAction->setShortcut(standardOr(QKeySequence::Cancel, QKeySequence(Qt::Key_Escape)));
    m_cancelAction->setShortcutContext(Qt::WindowShortcut);

    // A connect that asks the board at once (checkable, remembered).
    m_quickConnectAction = new QAction(QStringLiteral("&Quick Connect"), this);
    m_quickConnectAction->setObjectName(QStringLiteral("ActionQuickConnect"));
    m_quickConnectAction->setCheckable(true);
    connect(m_quickConnectAction, &QAction::toggled, this, [this](bool quick) { m_board->setQuickConnect(quick); });

    // The history: texts and enabled states are the undo stack's.
    m_undoAction = m_history->createUndoAction(this);
    m_undoAction->setObjectName(QStringLiteral("ActionUndo"));
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = m_history->createRedoAction(this);
    m_redoAction->setObjectName(QStringLiteral("ActionRedo"));
    // Every key the desktop gives for redo, the menu showing its first, and
    // Ctrl+Shift+Z on desktops whose first is Ctrl+Y as well.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)))
        redoKeys << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    m_redoAction->setShortcuts(redoKeys);
    // Enabled while the window holds settings a board gave or took and
    // shows others.
    m_revertAction =
        action(QStringLiteral("Re&vert to the Board's Settings"), "ActionRevert", [this] { revertToBoardSettings(); });

    // The motor current in amperes; tuning and the advanced fields, with
    // keys that are none of the desktop's standard keys (Ctrl+T opens a
    // tab, Ctrl+Shift+A deselects on X11).
    m_motorCurrentAction =
        action(QStringLiteral("&Motor Current..."), "ActionMotorCurrent", [this] { chooseMotorCurrent(); });
    m_motorCurrentAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    m_tuneAction = action(QStringLiteral("&Tune from Motor..."), "ActionTuneFromMotor", [this] { tuneFromMotor(); });
    m_tuneAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    m_advancedAction = action(QStringLiteral("A&dvanced..."), "ActionAdvanced", [this] { editAdvancedSettings(); });
    m_advancedAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));

    m_manualAction = action(QStringLiteral("&Manual"), "ActionManual", [this] { showManual(); });
    m_manualAction->setShortcut(standardOr(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1)));
    m_aboutAction = action(QStringLiteral("&About"), "ActionAbout", [this] { showAbout(); });

    // The window's context menu, which also makes the shortcuts work
    // without a menu: the file actions, the dialogs, the history, Cancel.
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    addActions({m_openAction, m_saveAction, m_saveAsAction, m_motorCurrentAction, m_tuneAction, m_advancedAction,
                separator, m_undoAction, m_redoAction, m_revertAction, m_cancelAction});
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setAcceptDrops(true);

    // The menu bar, the window's own, over the layout's form: the window
    // grows by its height, the controls keep their places under it.
    menuBar()->setObjectName(QStringLiteral("menuBar"));
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(m_openAction);
    QMenu *recentMenu = file->addMenu(QStringLiteral("Open &Recent"));
    recentMenu->setObjectName(QStringLiteral("recentMenu"));
    file->addAction(m_saveAction);
    file->addAction(m_saveAsAction);
    file->addSeparator();
    file->addAction(m_quitAction);
    QMenu *board = menuBar()->addMenu(QStringLiteral("&Board"));
    board->addActions({m_connectAction, m_readAction, m_writeAction, m_writeVerifyAction});
    board->addSeparator();
    board->addAction(m_cancelAction);
    board->addSeparator();
    board->addAction(m_quickConnectAction);
    QMenu *settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    settings->addActions({m_undoAction, m_redoAction, m_revertAction});
    settings->addSeparator();
    settings->addActions({m_motorCurrentAction, m_tuneAction, m_advancedAction});
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addActions({m_manualAction, m_aboutAction});
    layout()->activate();   // the window's size and its parts' places, before it is shown

    // The parts the actions drive.
    m_recentFiles = new RecentFiles(recentMenu, this);
    connect(m_recentFiles, &RecentFiles::openRequested, this, [this](const QString &path) { openSettings(path); });
    connect(m_recentFiles, &RecentFiles::noteChanged, this, &SettingsWindow::showStatus);
    m_board = new BoardController(m_model,
                                  {m_ui->portComboBox, m_ui->connectButton, m_connectAction, m_readAction,
                                   m_writeAction, m_writeVerifyAction, m_cancelAction},
                                  this);
    connect(m_board, &BoardController::boardRead, this, &SettingsWindow::showRead);
    connect(m_board, &BoardController::changed, this, [this] {
        showStatus();
        closeWhenIdle();
    });
    connect(m_board, &BoardController::closeRequested, this, [this] { close(); });
    connect(m_ui->portComboBox, &PortComboBox::dropDown, this, [this] { runHandler([this] { m_board->refreshPortList(); }); });

    // The buttons show their action's state and trigger it.
    for (const auto &[button, shown] : {std::pair{m_ui->connectButton, m_connectAction},
                                        std::pair{m_ui->readButton, m_readAction},
                                        std::pair{m_ui->writeButton, m_writeAction}}) {
        QPushButton *b = button;
        QAction *a = shown;
        b->setEnabled(a->isEnabled());
        connect(a, &QAction::changed, b, [b, a] { b->setEnabled(a->isEnabled()); });
        connect(b, &QPushButton::clicked, a, [a] { a->trigger(); });
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this, &SettingsWindow::commitData, Qt::DirectConnection);
}

// ---- the controls ---------------------------------------------------------

// Each control's change event runs its rule: a user's pick from a list or
// typing in an editable list, every value change of a spin box and every
// change of a check box. Selecting a list item from the program runs no
// rule. A typed entry is one step once committed (Return, or the focus
// leaving the box).
void SettingsWindow::bindControls()
{
    for (const auto &[entry, control] : m_controls)
        bindControl(*entry, control);
    routeBoxUndoKeys(centralWidget());
}

void SettingsWindow::bindControl(const SettingEntry &entry, QWidget *control)
{
    const auto edit = [this, &entry, control](bool typing) {
        runHandler([&] { editControl(entry, control, typing); });
    };
    const auto commit = [this, control] { m_history->commit(control); };

    if (entry.identification) {
        auto *box = static_cast<QLineEdit *>(control);
        connect(box, &QLineEdit::textChanged, this, [this](const QString &text) {
            runHandler([&] { editIdentification(text); });
        });
        connect(box, &QLineEdit::editingFinished, this, commit);
    } else if (entry.senseResistor) {
        auto *box = static_cast<DecimalSpinBox *>(control);
        connect(box, &QDoubleSpinBox::valueChanged, this, [edit, box] { edit(box->typing()); });
        // The box rounds its value right after it reports the focus leaving
        // it: its commit waits for that rounding, which joins the step.
        connect(box, &QAbstractSpinBox::editingFinished, this, commit, Qt::QueuedConnection);
    } else if (entry.spin) {
        auto *box = static_cast<QSpinBox *>(control);
        const auto typing = [box] {
            const auto *scale = qobject_cast<const ScaleSpinBox *>(box);
            return scale && scale->typing();
        };
        connect(box, &QSpinBox::valueChanged, this, [edit, typing] { edit(typing()); });
        // A typed value its rule settles once committed is an edit of its
        // own, which ends the step.
        if (entry.settlesOnCommit)
            connect(box, &QSpinBox::editingFinished, this, [edit] { edit(false); });
        connect(box, &QAbstractSpinBox::editingFinished, this, commit);
    } else if (entry.check) {
        connect(static_cast<QCheckBox *>(control), &QCheckBox::toggled, this, [edit] { edit(false); });
    } else if (entry.list) {
        auto *box = static_cast<QComboBox *>(control);
        connect(box, &QComboBox::activated, this, [edit] { edit(false); });
        if (!box->isEditable())
            return;
        // Typed text that names an item (typedItem: "16" for "16 clocks")
        // selects it and applies it as it is typed; other text changes
        // nothing, and once the entry is committed the box shows its item
        // again and says what it takes. Text is never completed, and never
        // becomes an item of its own.
        box->setCompleter(nullptr);
        box->setInsertPolicy(QComboBox::NoInsert);
        const auto items = [box] {
            QStringList texts;
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
            return texts;
        };
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [box, edit, items, &entry](const QString &text) {
            const int index = typedItem(entry, items(), text);
            if (index < 0)
                return;
            if (index != box->currentIndex()) {
                QLineEdit *line = box->lineEdit();
                const int cursor = line->cursorPosition();
                box->setCurrentIndex(index);
                const QSignalBlocker blocker(line);
                line->setText(text);
                line->setCursorPosition(cursor);
            }
            // One step once the entry is committed, not one a key.
            edit(true);
        });
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box, items, commit, &entry] {
            QLineEdit *line = box->lineEdit();
            const QString typed = line->text();
            if (const QString item = box->itemText(box->currentIndex()); typed != item) {
                const QSignalBlocker blocker(line);
                line->setText(item);
                if (typedItem(entry, items(), typed) < 0)
                    showListHint(box, typed, items());
            }
            commit();
        });
    }
}

void SettingsWindow::showListHint(QComboBox *box, const QString &typed, const QStringList &items)
{
    const QString hint = QStringLiteral("\"%1\" is none of the items: %2").arg(typed, items.join(QStringLiteral(", ")));
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), hint, box, {}, ListHintMs);
}

QString SettingsWindow::stepName(const SettingEntry &entry) const
{
    return entry.stepCaption ? (m_model.*entry.stepCaption).text : QString::fromUtf8(entry.step);
}

void SettingsWindow::editControl(const SettingEntry &entry, QWidget *control, bool typing)
{
    const SettingsModel before = m_model;
    const QString step = stepName(entry);
    if (entry.spin)
        m_model.editSpin(m_model.*entry.spin, static_cast<QSpinBox *>(control)->value(), typing);
    else if (entry.list)
        m_model.pickItem(m_model.*entry.list, static_cast<QComboBox *>(control)->currentIndex());
    else if (entry.check)
        m_model.editCheck(m_model.*entry.check, static_cast<QCheckBox *>(control)->isChecked());
    else if (entry.senseResistor)
        m_model.editDecimal(m_model.senseResistor, static_cast<QDoubleSpinBox *>(control)->value());
    m_history->record(before, step, control, typing);
    showModel();
}

void SettingsWindow::editIdentification(const QString &text)
{
    // A CR, LF or NUL would end or cut the command on the wire: such text
    // is refused where it enters, and the box keeps what it held.
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0') {
            const QSignalBlocker quiet(m_ui->boardIdEdit);
            m_ui->boardIdEdit->setText(m_model.identification);
            showMessage(QStringLiteral("identification: %1 cannot be sent to the board; the box keeps its text")
                            .arg(lineByteName(static_cast<char>(c.unicode()))),
                        {}, MessageKind::Failure);
            return;
        }
    }
    const SettingsModel before = m_model;
    m_model.editIdentification(text);
    // Its step stays open until the entry is committed.
    m_history->record(before, QStringLiteral("Identification"), m_ui->boardIdEdit, true);
    showStatus();
}

void SettingsWindow::showModel()
{
    const SettingsModel &m = m_model;
    for (const auto &[row, control] : m_controls) {
        const SettingEntry &entry = *row;
        if (entry.spin) {
            auto *box = static_cast<QSpinBox *>(control);
            const Model::SpinControl &value = m.*entry.spin;
            showValue(box, box->value(), value.value, &QSpinBox::setValue);
            showEnabledAndShown(box, this, value.enabled, value.shown);
        } else if (entry.list) {
            auto *box = static_cast<QComboBox *>(control);
            const Model::ListControl &value = m.*entry.list;
            // A value no item names is shown as an item of its own after
            // the list's, there while the list selects none.
            const bool inPlace = value.index < 0 && !value.inPlace.isEmpty();
            if (box->count() > value.count && (!inPlace || box->itemText(value.count) != value.inPlace)) {
                const QSignalBlocker quiet(box);
                while (box->count() > value.count)
                    box->removeItem(box->count() - 1);
            }
            if (inPlace && box->count() == value.count) {
                const QSignalBlocker quiet(box);
                box->addItem(value.inPlace);
            }
            const int index = inPlace ? value.count : value.index;
            if (box->currentIndex() != index) {
                const QSignalBlocker quiet(box);
                box->setCurrentIndex(index);
                if (index < 0 && box->isEditable() && !box->lineEdit()->hasFocus())
                    box->lineEdit()->clear();
            }
            showEnabledAndShown(box, this, value.enabled, value.shown);
        } else if (entry.check) {
            auto *box = static_cast<QCheckBox *>(control);
            const Model::CheckControl &value = m.*entry.check;
            showValue(box, box->isChecked(), value.checked, &QCheckBox::setChecked);
            showEnabledAndShown(box, this, value.enabled, value.shown);
        } else if (entry.senseResistor) {
            auto *box = static_cast<QDoubleSpinBox *>(control);
            showValue(box, box->value(), m.senseResistor.value, &QDoubleSpinBox::setValue);
        } else if (entry.identification) {
            auto *box = static_cast<QLineEdit *>(control);
            if (box->text() != m.identification) {
                const QSignalBlocker quiet(box);
                box->setText(m.identification);
                box->setCursorPosition(0);   // shown from its start, as a line edit shows text the program sets
            }
        }
    }
    for (std::size_t i = 0; i < std::size(shownLabels); ++i) {
        const ShownLabel &shown = shownLabels[i];
        QLabel *caption = m_shownLabels[i];
        const Model::LabelControl &value = m.*shown.label;
        if (shown.kind != ShownLabel::ShownOnly && caption->text() != value.text) {
            caption->setText(value.text);
            if (shown.kind == ShownLabel::Text)   // labels without a fixed size take the size of their text
                caption->adjustSize();
        }
        if (caption->isVisibleTo(this) != value.shown)
            caption->setVisible(value.shown);
    }
    showStatus();
}

void SettingsWindow::showStatus()
{
    if (!m_board)
        return;   // still being built
    const std::optional<DriverSettings> &board = m_board->boardSettings();
    const QString differs = m_board->boardMayHoldMix()                      ? QStringLiteral("board may hold a mix")
                            : !board                                      ? QString()
                            : sameOnBoard(m_model.settings(), *board)     ? QStringLiteral("as on the board")
                                                                          : QStringLiteral("not yet written");
    const QString note = m_recentFiles->note();
    const QString file = !note.isEmpty()            ? note
                         : m_settingsPath.isEmpty() ? QString()
                                                    : shownFileName(QFileInfo(m_settingsPath).fileName());
    const QString port = m_board->portStatus();
    const QString exchange = m_board->exchangeStatus();
    m_statusPanels->show({port, exchange, differs, file},
                         {port, exchange, differs, note.isEmpty() ? shownFileName(m_settingsPath) : note});

    const std::optional<SettingsModel> &boardModel = m_board->boardModel();
    m_revertAction->setEnabled(boardModel && m_model.settings() != boardModel->settings());
    // After a write that ended early the board's settings as last known
    // are those before the write, which it may no longer hold whole.
    const bool mixed = m_board->boardMayHoldMix();
    const QString revertText = mixed ? QStringLiteral("Re&vert to the Board's Settings Before the Write")
                                     : QStringLiteral("Re&vert to the Board's Settings");
    if (m_revertAction->text() != revertText) {
        m_revertAction->setText(revertText);
        m_revertAction->setStatusTip(mixed ? QStringLiteral("The settings the board last gave or took, before the "
                                                            "write that ended early: it may hold a mix of them and "
                                                            "the written ones.")
                                           : QString());
        m_revertAction->setToolTip(m_revertAction->statusTip().isEmpty() ? m_revertAction->iconText()
                                                                           : m_revertAction->statusTip());
    }

    // The title and the modified marker.
    QString name;
    if (!m_settingsPath.isEmpty())
        name = shownFileName(QFileInfo(m_settingsPath).fileName());
    else if (board)
        name = identificationText(board->identification).trimmed();
    const bool modified = isModified();
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));   // the marker is the window's own
    if (name.isEmpty() && modified)
        name = QStringLiteral("Untitled");
    const QString title = name.isEmpty() ? WindowName : name + QStringLiteral("[*] - ") + WindowName;
    if (windowTitle() != title)
        setWindowTitle(title);
    setWindowModified(modified && title != WindowName);
}

bool SettingsWindow::isModified() const
{
    const DriverSettings now = m_model.settings();
    const std::optional<DriverSettings> &board = m_board->boardSettings();
    if (m_board->boardMayHoldMix())   // nothing is as on the board
        return now != m_fileSettings;
    if (!board && !m_fileSettings)
        return now != m_startSettings;
    const bool asOnBoard = board && sameOnBoard(now, *board);
    return !asOnBoard && now != m_fileSettings;
}

// ---- steps that are not a control's edit ------------------------------------

void SettingsWindow::recordStep(const SettingsModel &before, const QString &text)
{
    m_history->record(before, text);
    showModel();
}

void SettingsWindow::showRead(const BoardRead &read)
{
    const SettingsModel before = m_model;
    m_model.setIdentification(read.identification);
    m_model.setSenseResistor(read.senseResistor);
    m_model.applyRead(read.words);
    m_history->record(before, QStringLiteral("Read Settings"), &m_board->session());
    showModel();
    m_ui->boardIdEdit->setCursorPosition(0);   // shown from its start, as a line edit shows text the program sets
}

void SettingsWindow::setIdentification(const QByteArray &bytes)
{
    m_model.setIdentification(bytes);
    showModel();
    m_ui->boardIdEdit->setCursorPosition(0);
}

void SettingsWindow::revertToBoardSettings()
{
    if (!m_board->boardModel())
        return;
    const SettingsModel before = m_model;
    m_model = *m_board->boardModel();
    recordStep(before, m_revertAction->iconText());   // its text without the mnemonic
}

QStringList SettingsWindow::setMotorCurrent(double driveAmperes, std::optional<double> holdAmperes)
{
    // Chosen again on the settings as they are now: a read may have come
    // in while the dialog was open.
    QString problem;
    const SettingsModel before = m_model;
    const QStringList chosen = applyMotorCurrent(m_model, driveAmperes, holdAmperes, &problem);
    recordStep(before, QStringLiteral("Motor Current"));
    if (!problem.isEmpty())
        showMessage(problem, {}, MessageKind::Failure);
    return chosen;
}

void SettingsWindow::chooseMotorCurrent()
{
    MotorCurrentDialog dialog(m_model, this);
    widenForTitle(&dialog);
    if (dialog.exec() == QDialog::Accepted)
        setMotorCurrent(dialog.driveAmperes(), dialog.holdAmperes());
}

void SettingsWindow::tuneFromMotor()
{
    TuneDialog dialog(m_model, this);
    widenForTitle(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Proposed again on the settings as they are now: a read may have come
    // in while the dialog was open. One step, none when it changes nothing.
    QString problem;
    const SettingsModel before = m_model;
    if (const std::optional<ChopperTuning> tuning = proposeTuning(m_model, dialog.motor(), dialog.options(), &problem))
        m_model.applyTuning(*tuning);
    recordStep(before, QStringLiteral("Tune from Motor"));
    if (!problem.isEmpty())
        showMessage(problem, {}, MessageKind::Failure);
}

void SettingsWindow::editAdvancedSettings()
{
    AdvancedDialog dialog(m_model, this);
    widenForTitle(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // One step, none when OK changes nothing.
    const SettingsModel before = m_model;
    m_model.applyAdvanced(dialog.values());
    recordStep(before, QStringLiteral("Advanced Settings"));
}

// ---- settings files -------------------------------------------------------

void SettingsWindow::openWithDialog()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Settings"),
                                                      QFileInfo(suggestedSettingsPath()).path(), FileFilter);
    if (!path.isEmpty())
        openSettings(path);
}

// A name from the identification in the last folder used; a name without
// an extension gets the settings files' own. False when the dialog was
// cancelled or the save failed.
bool SettingsWindow::saveAs()
{
    QFileDialog dialog(this, QStringLiteral("Save Settings"), QString(), FileFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("tmc262"));
    const QFileInfo suggested(suggestedSettingsPath());
    dialog.setDirectory(suggested.path());
    dialog.selectFile(suggested.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString path = dialog.selectedFiles().first();
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".tmc262");
    return saveSettings(path);
}

// With no folder remembered: the user's documents on Windows, the home
// folder elsewhere, never the working folder, which for a program started
// from the Start menu is its install folder, where a user cannot write.
QString SettingsWindow::suggestedSettingsPath() const
{
    const QString firstFolder = onWindows() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                            : QDir::homePath();
    const QString folder = !m_settingsPath.isEmpty()               ? QFileInfo(m_settingsPath).path()
                           : !m_recentFiles->lastFolder().isEmpty() ? m_recentFiles->lastFolder()
                                                                    : firstFolder;
    return QDir(folder).filePath(settingsFileNameFor(m_model.identification));
}

bool SettingsWindow::saveSettings(const QString &path)
{
    // A value still being typed whose rule settles it on commit is committed
    // first (a shortcut leaves the focus where it is).
    for (const auto &[entry, control] : m_controls)
        if (entry->settlesOnCommit && control->hasFocus())
            editControl(*entry, control, false);
    QString error;
    if (!saveSettingsFile(path, currentSettings(), &error)) {
        showMessage(error, {}, MessageKind::Failure);
        return false;
    }
    m_settingsPath = path;
    m_fileSettings = currentSettings();
    m_recentFiles->add(path);
    showStatus();
    return true;
}

bool SettingsWindow::openSettings(const QString &path)
{
    QString error;
    const std::optional<DriverSettings> settings = readSettingsFile(path, &error);
    if (!settings) {
        showMessage(error, {}, MessageKind::Failure);
        return false;
    }
    m_settingsPath = path;
    m_board->setUnsentFile(QFileInfo(path).fileName());
    m_recentFiles->add(path);
    showSettings(*settings, shownFileName(path));
    return true;
}

void SettingsWindow::showSettings(const DriverSettings &settings, const QString &fileName)
{
    const SettingsModel before = m_model;
    const QStringList changes = m_model.openSettings(settings);
    m_fileSettings = m_model.settings();   // the file as the window's rules make it is what the file holds
    recordStep(before, QStringLiteral("Open Settings"));
    m_ui->boardIdEdit->setCursorPosition(0);
    QStringList lines;
    if (!changes.isEmpty())
        lines << fileName + QStringLiteral(": the window's rules changed what the file holds:") << changes;
    if (const QStringList shown = m_model.shownInPlace(); !shown.isEmpty())
        lines << fileName + QStringLiteral(": the file holds values the window cannot show as they are:") << shown;
    if (!lines.isEmpty())
        showMessage(lines.join(u'\n'));
}

void SettingsWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void SettingsWindow::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that a message box does not hold the
    // drag source.
    QTimer::singleShot(0, this, [this, path] { openSettings(path); });
}

// ---- the board, for callers ---------------------------------------------

bool SettingsWindow::isBusy() const
{
    return m_board->isBusy();
}

bool SettingsWindow::isConnected() const
{
    return m_board->isConnected();
}

const BoardSession &SettingsWindow::session() const
{
    return m_board->session();
}

QStringList SettingsWindow::recentFiles() const
{
    return m_recentFiles->files();
}

void SettingsWindow::setExtraPortNames(const QStringList &names)
{
    m_board->setExtraPortNames(names);
    m_board->refreshPortList();
}

void SettingsWindow::selectPort(const QString &name)
{
    m_board->refreshPortList();
    m_ui->portComboBox->setCurrentIndex(m_ui->portComboBox->findText(name));
}

void SettingsWindow::expectReplies(bool read)
{
    m_board->expectReplies(read);
}

bool SettingsWindow::handleReplyLine(const QByteArray &line)
{
    return m_board->handleReplyLine(line);
}

// ---- help -------------------------------------------------------------------

void SettingsWindow::showManual()
{
    const QString manual =
        QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(DRIVERSETTING_MANUAL_PATH)));
    if (QFileInfo(manual).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        return;
    // Windows has no manual pages: the file is where a browser opens it.
    const QString hint = onWindows() ? QStringLiteral("A web browser shows it.")
                                     : QStringLiteral("\"man tmc262-driver-setting\" shows the manual page.");
    showMessage(QStringLiteral("The manual cannot be shown"),
                QStringLiteral("%1 is not installed, or no program opens it. %2").arg(QDir::toNativeSeparators(manual), hint),
                MessageKind::Failure);
}

void SettingsWindow::showAbout()
{
    // As QMessageBox::about makes it, as wide as its title needs.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About ") + WindowName,
                    QStringLiteral("<p><b>%1</b> %2</p>"
                                   "<p>Configures a stepper-motor driver board built around the TMC262 over a serial "
                                   "line.</p>"
                                   "<p>%3</p><p>Built with Qt %4, running with Qt %5.</p>")
                        .arg(WindowName, QStringLiteral(DRIVERSETTING_VERSION),
                             QStringLiteral(DRIVERSETTING_LICENCE).toHtmlEscaped(), QStringLiteral(QT_VERSION_STR),
                             QString::fromLatin1(qVersion())),
                    QMessageBox::Ok, this);
    box.setIconPixmap(windowIcon().pixmap(32));
    widenForTitle(&box);
    box.exec();
}

// ---- the window itself ------------------------------------------------------

void SettingsWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange) {
        readRegionalSettings();
        m_ui->senseResistorSpinBox->refreshText();
        showRegionalTexts();
        m_model.updateCurrentDisplays();
        showModel();
    } else if (event->type() == QEvent::PaletteChange) {
        setFormColours(*m_ui, statusBar(), palette());
    }
    QMainWindow::changeEvent(event);
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    if (!m_shownOnce && !parentWidget()) {
        m_shownOnce = true;
        if (const QScreen *s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QMainWindow::showEvent(event);
}

bool SettingsWindow::mayClose()
{
    if (!isModified())
        return true;
    const bool verifyFailed = m_board->verifyFailed();
    const bool mixed = m_board->boardMayHoldMix();
    QList<std::pair<QMessageBox::StandardButton, QString>> buttons;
    if (m_board->isConnected())
        buttons.append({QMessageBox::Apply, verifyFailed ? QStringLiteral("Write and Verify")
                                            : mixed      ? QStringLiteral("Write to the Board Again")
                                                         : QStringLiteral("Write to the Board")});
    buttons.append({QMessageBox::Save, QStringLiteral("Save...")});
    buttons.append({QMessageBox::Discard, QStringLiteral("Discard")});
    buttons.append({QMessageBox::Cancel, QStringLiteral("Cancel")});
    // After a write the board did not confirm whole, the board holds
    // neither these settings nor surely its old ones; after a verify that
    // failed it holds others.
    const QString question =
        verifyFailed ? QStringLiteral("The last verify failed: the board does not hold these settings, which are not "
                                      "saved.")
        : mixed      ? QStringLiteral("The last write was incomplete: the board may hold a mix of its old settings "
                                      "and these, which are not saved.")
                     : QStringLiteral("The settings are neither written to the board nor saved.");
    const QMessageBox::StandardButton answer = ask(question, QStringLiteral("Closing the window loses them."), buttons);
    switch (answer) {
    case QMessageBox::Apply:
        // The window closes once the board has stored them (and, after a
        // failed verify, holds them); a write that fails leaves it open.
        m_board->writeBeforeClose();
        return false;
    case QMessageBox::Save:
        return saveAs();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // A close during an exchange asks once it has ended, about what is
    // true then.
    if (isBusy() && !m_board->writeForCloseUnderWay()) {
        m_closeWhenIdle = true;
        event->ignore();
        return;
    }
    if (isBusy()) {   // the write a close asked for is under way
        event->ignore();
        return;
    }
    if (mayClose())
        event->accept();
    else
        event->ignore();
}

void SettingsWindow::closeWhenIdle()
{
    if (!m_closeWhenIdle || isBusy())
        return;
    // Looked at again a moment later: the end of an exchange opens its box
    // right after the session has gone idle, and the question waits for it.
    QTimer::singleShot(50, this, [this] {
        if (!m_closeWhenIdle || isBusy())
            return;
        if (messageBoxOpen()) {
            closeWhenIdle();
            return;
        }
        m_closeWhenIdle = false;
        close();
    });
}

void SettingsWindow::commitData(QSessionManager &manager)
{
    if (!isModified() || !manager.allowsInteraction())
        return;
    const bool close = mayClose();
    manager.release();
    if (!close)
        manager.cancel();
}
