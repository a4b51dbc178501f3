#pragma once
// The settings window: the controls of its layout (settings_window.ui), and
// what they do. It is a binding of the settings model
// (settings/settings_model.h), which holds the register image and every
// rule: a control's edit goes to the model, then the controls show the model.
// The window owns the model and the link to the board (link/exchange.h), and
// drives the exchange from its buttons and its reply timer; the link tells
// the window what happened through LinkEvents.
//
// Where its parts live:
//   ui/settings_window.cpp   start-up, fonts and colours, the binding of the
//                            controls to the model, the status bar
//   ui/connection.cpp        the port list, connect and disconnect
//   ui/commands.cpp          Read Settings and Write Settings
//   ui/replies.cpp           the reply lines, one per timer tick, and a
//                            completed read shown
//   ui/settings_actions.cpp  settings files and the motor current dialog
//   ui/history.cpp           undo, redo and the way back to the board's
//                            settings
//   ui/window_menus.cpp      the menu bar, what is remembered across starts,
//                            the title, help, and the question at close

#include "link/exchange.h"
#include "settings/settings_format.h"
#include "settings/settings_history.h"
#include "settings/settings_model.h"
#include "ui_settings_window.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QSessionManager;
class QSettings;
class QTimer;

class SettingsWindow : public QWidget, public Ui::SettingsWindow, private LinkEvents
{
    Q_OBJECT
public:
    // Builds the controls from the layout, sets them to their start-up
    // values, then binds each control to its setting in the model.
    explicit SettingsWindow(QWidget *parent = nullptr);
    ~SettingsWindow() override;

    QTimer *replyTimer = nullptr;

    // The menu bar over the controls (ui/window_menus.cpp) and its actions.
    // The board's actions click the buttons; the file actions are the
    // window's context menu's too; the Settings menu holds the history's
    // actions (below), the motor current, tuning and the advanced fields.
    QMenuBar *menuBar = nullptr;
    QMenu *recentMenu = nullptr;
    QAction *openAction = nullptr;
    QAction *saveAction = nullptr;
    QAction *saveAsAction = nullptr;
    QAction *quitAction = nullptr;
    QAction *connectAction = nullptr;
    QAction *readAction = nullptr;
    QAction *writeAction = nullptr;
    QAction *motorCurrentAction = nullptr;
    QAction *manualAction = nullptr;
    QAction *aboutAction = nullptr;

    // The settings differ from what the board last gave or took and from
    // the file last opened or saved (start-up settings are not modified).
    bool isModified() const;
    // What a close does with modified settings: asks whether to write them
    // to the board, save them, discard them or not to close; true when the
    // window may close now. A write under way closes the window once the
    // board has stored it.
    bool mayClose();
    // The session is ending: the same question, answered for the session
    // manager.
    void commitData(QSessionManager &manager);
    // The recent files, newest first (at most eight).
    QStringList recentFiles() const { return m_recentFiles; }

    // Devices the system's list does not hold (the built-in board, names
    // given on the command line); they head the port list on every refresh.
    QStringList extraPortNames;

    // Start-up.
    void resetToStartUp();

    // Connection, commands and replies.
    void onPortListOpened();
    void onConnectClicked();
    void onReadClicked();
    void onWriteClicked();
    void onReplyTimerTick();
    // What a tick does with the reply line it received; true when the line
    // completed a read.
    bool handleReplyLine(const QByteArray &line);
    // The device went away while connected (adapter unplugged): the port is
    // released, the window goes back to the disconnected state, and the user
    // is told once.
    void portLost();

    // The identification as a board sent it: boardIdEdit shows it, and a write
    // sends these very bytes back as long as boardIdEdit still shows that text.
    void setIdentification(const QByteArray &bytes);
    QByteArray identificationBytes() const { return m_model.identificationBytes(); }

    // Current and short-to-ground settings.
    void onSenseResistorChanged();
    void onSenseVoltageChanged();
    void onDriveScaleChanged();
    void onHoldScaleChanged();
    void onShortProtectionChanged();
    void onShortDelayChanged();

    // Chopper settings.
    void onChopperModeChanged();
    void onBlankTimeChanged();
    void onOffTimeChanged();
    void onHysteresisDecrementChanged();
    void onFastDecayTimeChanged();
    void onHysteresisEndChanged();
    void onHysteresisStartChanged();
    void onRandomOffTimeChanged();
    void onComparatorOffChanged();

    // Step resolution, stallGuard and slope settings.
    void onInterpolationChanged();
    void onResolutionChanged();
    void onStallGuardFilterChanged();
    void onStallGuardThresholdChanged();
    void onHighSideSlopeChanged();
    void onLowSideSlopeChanged();

    // The settings model the controls show, and its register image (what a
    // write sends).
    const SettingsModel &settings() const { return m_model; }
    // The link to the board: the port and the state of the exchange.
    BoardLink &link() { return m_link; }
    const BoardLink &link() const { return m_link; }
    const std::array<int32_t, WordCount> &registerImage() const { return m_model.registerImage(); }

    // Copies the staged words of a completed read into the image and
    // redraws every control from them.
    void applyRead();

    // Settings files (ui/settings_actions.cpp). What a write would send;
    // saving or opening a file, with a message naming the file and the
    // problem when it fails (an invalid file changes nothing); and showing
    // settings as a completed read of a board holding them does, with one
    // message that says what the window's rules changed of them. Nothing is
    // sent to a board.
    DriverSettings currentSettings() const;
    // The motor current asked in amperes RMS (settings/current_choice.h),
    // made with the window's settings; what was chosen, a line each. A
    // current the settings cannot give is said in a message.
    QStringList setMotorCurrent(double driveAmperes, std::optional<double> holdAmperes);
    // "Tune from Motor..." (ui/tune_dialog.h): the dialog, and its proposal
    // made anew on the settings as they are when it is accepted, applied as
    // one model operation. No shortcut: the Settings menu carries it too.
    QAction *tuneAction = nullptr;
    void tuneFromMotor();
    // "Advanced..." (ui/advanced_dialog.h): coolStep, the step pulse edges
    // and the read-out selection, written as one model operation.
    QAction *advancedAction = nullptr;
    void editAdvancedSettings();
    bool saveSettings(const QString &path);
    bool openSettings(const QString &path);
    void showSettings(const DriverSettings &settings, const QString &fileName = {});

    // The history of the settings (ui/history.cpp): every edit of a control,
    // a read, an opened file, a motor current choice, a tuning, the advanced
    // fields' OK and a return to the board's settings is a step, which Undo
    // takes back and Redo makes again, exactly as it was; a new step clears
    // the steps undone. A value being typed is one step once committed.
    // Enabled as the history allows; "Revert to the Board's Settings" while
    // the window holds settings a board gave or took and shows others.
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    QAction *revertAction = nullptr;
    void undo();
    void redo();
    void revertToBoardSettings();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void bindHandlers();
    void setUpHistory();
    // A step of the history begins before an edit from `source` (a control,
    // the reply timer for a read, none for an action) and ends after it; an
    // edit still being typed leaves its step open, so the keys to come and
    // the commit join it. Another source's edit, an undo or a redo ends the
    // open step first. `text` names the step, by default the control's.
    void beginStep(const QObject *source, const QString &text = {});
    void endStep();
    // The actions' enabled states and texts, as the history and the model
    // stand (showStatus() calls it: whatever changes the model shows it).
    void showHistory();
    void setUpSettingsFileActions();
    void setUpMenus();
    // Remembered across starts: the port, the folder, the recent files. Only
    // under the organisation the program sets (main), so that test and
    // benchmark harnesses leave a user's settings alone.
    std::unique_ptr<QSettings> rememberedSettings() const;
    void restoreRemembered();
    void rememberFile(const QString &path);
    void showRecentFiles();
    void openRecentFile(const QString &path);
    bool saveAs();
    void showManual();
    void showAbout();
    // The title and the modified marker, and the menu's board actions as the
    // buttons stand.
    void showTitleAndActions();
    bool startExchangeOrLose();
    void showDisconnected();

    // What the exchange with the board makes happen in the window.
    void stopReplies() override;
    void exchangeEnded(LinkOutcome outcome) override;
    bool announceBoard(const QByteArray &identification) override;
    void readCompleted(const BoardRead &read) override;
    void readIncomplete(const QString &missing) override;

    // A user's edit of a control, handed to the model, then the controls
    // showing the model.
    void editSpin(SettingsModel::SpinControl &spin, const QSpinBox *box);
    void editList(SettingsModel::ListControl &list, const QComboBox *box);
    void editCheck(SettingsModel::CheckControl &check, const QCheckBox *box);
    // Every control shows what the model holds: values, items, check
    // states, enabled and shown states, captions. A control already showing
    // it is left alone (a box being typed into keeps its text).
    void showModel();

    // The status bar's panels: the port and whether it is connected, the last
    // exchange and when, whether the window's settings differ from what the
    // board last gave or took, the settings file last opened or saved. Empty
    // until there is something to say.
    void showStatus();
    void noteExchange(const QString &what);
    // The name a save suggests: the identification's, in the last folder used.
    QString suggestedSettingsPath() const;

    SettingsModel m_model;
    BoardLink m_link;
    QString m_connectedPort;       // the port name the connection was made with
    QString m_settingsPath;       // the settings file last saved or opened
    bool m_shownOnce = false;
    QLabel *m_statusPanels[4] = {};
    QString m_portStatus;         // "ttyUSB0 connected"
    QString m_exchangeStatus;     // "read 14:02:11"
    std::optional<DriverSettings> m_boardSettings;   // what the board last gave or took
    DriverSettings m_sentSettings;                   // what the write under way sends
    bool m_fromFile = false;      // the settings came from a file that no board has taken yet

    SettingsHistory m_history;
    struct OpenStep {
        SettingsModel before;
        const QObject *source;
        QString text;
    };
    std::optional<OpenStep> m_openStep;
    bool m_typingInList = false;                    // text typed into an editable list is being handed on
    std::optional<SettingsModel> m_boardModel;      // the whole model when the board last gave or took its settings
    SettingsModel m_sentModel;                      // and when the write under way began
    std::optional<DriverSettings> m_fileSettings;    // what the file last opened or saved holds
    DriverSettings m_startSettings;                  // start-up's
    QString m_fileNote;           // a word on the files ("x.tmc262 is gone")
    QStringList m_recentFiles;
    QString m_lastFolder;
    bool m_closeAfterWrite = false;   // the write under way was asked for by a close
};


// The window's icon, a small driver chip with a stepper motor's rotor,
// drawn at size x size pixels (the window uses 16, 24 and 32; the
// installed icon theme takes more sizes).
QImage driverIconImage(int size);
