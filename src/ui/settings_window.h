#pragma once
// The settings window: a main window whose central widget is the form of its
// layout (settings_window.ui), under its menu bar and over its status bar,
// and what the controls do. It is a binding of the settings model
// (settings/settings_model.h), which holds the register image and every
// rule: a control's edit goes to the model, then the controls show the model.
// The window owns the model and the board session (link/board_session.h),
// and starts its connects and exchanges from its buttons and actions; the
// session tells the window what happened through its signals and
// LinkEvents. Nothing the window does waits on the board: while an
// exchange runs the window answers, says what it waits for, and can cancel
// it.
//
// Where its parts live:
//   ui/settings_window.cpp   start-up, fonts and colours, the binding of the
//                            controls to the model, the status bar
//   ui/connection.cpp        the port list, connect and disconnect, cancel,
//                            a lost line
//   ui/commands.cpp          Read Settings and Write Settings
//   ui/replies.cpp           what the replies make happen, and a
//                            completed read shown
//   ui/settings_actions.cpp  settings files and the motor current dialog
//   ui/history.cpp           undo, redo and the way back to the board's
//                            settings
//   ui/window_menus.cpp      the menu bar, what is remembered across starts,
//                            the title, help, and the question at close

#include "link/board_session.h"
#include "link/exchange.h"
#include "settings/settings_format.h"
#include "settings/settings_history.h"
#include "settings/settings_model.h"
#include "ui_settings_window.h"

#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSessionManager;
class QSettings;
class QTimer;

class SettingsWindow : public QMainWindow, private Ui::SettingsWindow, private LinkEvents
{
    Q_OBJECT
public:
    // Builds the controls from the layout, sets them to their start-up
    // values, then binds each control to its setting in the model.
    explicit SettingsWindow(QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // A connect or an exchange with the board is under way (a write's read
    // back included): the actions that would start another are disabled,
    // and "Board > Cancel" (Escape) ends it.
    bool isBusy() const;
    bool isConnected() const { return m_session->isConnected(); }
    // The session with the board, for callers that watch its signals.
    const BoardSession &session() const { return *m_session; }

    // The menu bar over the controls (ui/window_menus.cpp: the main
    // window's, menuBar()) and its actions.
    // The board's actions click the buttons; the file actions are the
    // window's context menu's too; the Settings menu holds the history's
    // actions (below), the motor current, tuning and the advanced fields.
    QMenu *recentMenu = nullptr;
private:
    QAction *openAction = nullptr;
    QAction *saveAction = nullptr;
    QAction *saveAsAction = nullptr;
    QAction *quitAction = nullptr;
    QAction *connectAction = nullptr;
    QAction *readAction = nullptr;
    QAction *writeAction = nullptr;
    // "Write and Verify": the write, then a read of the board that compares
    // everything it holds with what was written; a difference is said.
    QAction *writeVerifyAction = nullptr;
    void writeAndVerify();
    // "Cancel" (Escape): ends the connect or the exchange under way.
    QAction *cancelAction = nullptr;
    void cancelExchange();
    QAction *motorCurrentAction = nullptr;
    QAction *manualAction = nullptr;
public:
    QAction *aboutAction = nullptr;

    // The settings differ from what the board last gave or took and from
    // the file last opened or saved (start-up settings are not modified).
    bool isModified() const;
private:
    // What a close does with modified settings: asks whether to write them
    // to the board, save them, discard them or not to close; true when the
    // window may close now. A write under way closes the window once the
    // board has stored it.
    bool mayClose();
    // The session is ending: the same question, answered for the session
    // manager.
    void commitData(QSessionManager &manager);
public:
    // The recent files, newest first (at most eight).
    QStringList recentFiles() const { return m_recentFiles; }

    // Devices the system's list does not hold (the built-in board, names
    // given on the command line): they head the port list, from now on and
    // on every refresh.
    void setExtraPortNames(const QStringList &names);

    // Start-up.
    void resetToStartUp();

    // Connection, commands and replies.
    void onPortListOpened();
    void onConnectClicked();
    void onReadClicked();
    void onWriteClicked();
    // What a reply line does, as if it had arrived from the board; true when
    // the line completed a read (for harnesses that feed replies).
    bool handleReplyLine(const QByteArray &line);
    // Arms the reply handling as Read Settings (`read`) or Write Settings
    // does, with nothing sent: the reply lines handed to handleReplyLine
    // then answer a fresh exchange (for harnesses that feed replies).
    void expectReplies(bool read);
private:
    void onConnectFinished(bool opened, const QString &why, SerialLine::OpenProblem problem);
    // The device went away while connected (adapter unplugged), or the line
    // stopped taking bytes: the window goes back to the disconnected state,
    // and the user is told once, with what a write under way left.
    void onLineFailed(const QString &why, BoardSession::State during);
    // The session started or ended something: the buttons, the actions,
    // the pointer and the status bar follow.
    void showSessionState();
    // A message about the board, shown once the handler that has it to say
    // has returned (an error report's box with `errorReport`).
    void tell(const QString &text, const QString &detail = {}, bool errorReport = false);
    void tellNext();
    struct Told {
        QString text;
        QString detail;
        bool errorReport;
    };
    void showTold(const Told &told);
    QList<Told> m_toTell;   // messages told and not yet shown
public:

    // The identification as a board sent it: boardIdEdit shows it, and a write
    // sends these very bytes back as long as boardIdEdit still shows that text.
    void setIdentification(const QByteArray &bytes);
private:
    QByteArray identificationBytes() const { return m_model.identificationBytes(); }
public:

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
    // The reply state of the exchange with the board (what a read staged).
    BoardLink &link() { return m_session->replyState(); }
    const BoardLink &link() const { return m_session->replyState(); }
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
    // one model operation (Ctrl+Shift+T).
    QAction *tuneAction = nullptr;
private:
    void tuneFromMotor();
public:
    // "Advanced..." (ui/advanced_dialog.h): coolStep, the step pulse edges
    // and the read-out selection, written as one model operation
    // (Ctrl+Shift+D).
    QAction *advancedAction = nullptr;
private:
    void editAdvancedSettings();
public:
    bool saveSettings(const QString &path);
    bool openSettings(const QString &path);
private:
    void showSettings(const DriverSettings &settings, const QString &fileName = {});
public:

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
private:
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
    void showDisconnected();
    // The close asked for during an exchange goes on once it has ended and
    // no box is open.
    void closeWhenIdle();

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
    BoardSession *m_session = nullptr;
    QStringList m_extraPortNames;  // ahead of the system's ports in the port list
    QString m_connectedPort;       // the port name the connection was made with
    QString m_connectingPort;      // the port name of the connect under way
    bool m_readAfterConnect = true;   // the connect under way reads the board once connected
    QString m_shownActivity;       // what the status bar shows of the session's activity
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
    bool m_closeWhenIdle = false;     // a close came while an exchange was under way
    bool m_verifyAfterWrite = false;  // the write under way is read back once stored
    bool m_verifyPending = false;     // the read back is about to start
    bool m_verifying = false;         // the read under way reads back a write
    bool m_verifyFailed = false;      // the last read back found the board holding other values
    // A write ended before the board confirmed every word: it may hold a mix
    // of its old settings and the new, until a read or a write says again
    // what it holds.
    bool m_boardMixed = false;
    // What a write that ended early left, for its message: the board
    // confirmed `confirmed` of the words and may hold a mix.
    QString mixNote(const QString &what) const;
    // The read back of a write, begun once the write's reply handling is
    // over.
    void readBackSoon();
    void verifyWrite();
    void verifyCompleted(const BoardRead &read);
    // The second paragraph of a read's failure while it reads back a write
    // (and the end of that read back), else an empty text.
    QString verifyNote();
};


// The window's icon, a small driver chip with a stepper motor's rotor,
// drawn at size x size pixels (the window uses 16, 24 and 32; the
// installed icon theme takes more sizes).
QImage driverIconImage(int size);
