#pragma once
// The settings window: a main window whose central widget is the form of its
// layout (settings_window.ui), under its menu bar and over its status bar,
// and what the controls do. It binds the controls to the settings model
// (settings/settings_model.h), which holds the register image and every
// rule: a control's edit goes to the model, then the controls show the
// model. The bindings are made from the settings' table
// (settings/setting_table.h), a row per control.
//
// Its parts, each with its own state:
//   ui/board_controller.h   connect, read, write, verify and cancel with the
//                           board, and what the window shows of them
//   ui/edit_history.h       undo, redo and the steps of the history
//   ui/recent_files.h       File > Open Recent and the folder last used
//   ui/status_panels.h      the status bar's four panels
//   ui/window_look.h        fonts, colours and the icon
// The window makes and wires every action in one place (setUpActions); the
// buttons show their action's state.

#include "link/board_session.h"
#include "register/tmc_register.h"
#include "settings/settings_format.h"
#include "settings/settings_model.h"
#include "ui/window_look.h"   // driverIconImage(), for the icon's renderer

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Ui {
class SettingsWindow;
}
class BoardController;
class EditHistory;
class QAction;
class QLabel;
class QComboBox;
class QSessionManager;
class RecentFiles;
class StatusPanels;
struct SettingEntry;

class SettingsWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Builds the controls from the layout, sets them to their start-up
    // values, then binds each control to its setting in the model.
    explicit SettingsWindow(QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // The settings model the controls show, and its register image (what a
    // write sends).
    const SettingsModel &settings() const { return m_model; }
    const std::array<int32_t, WordCount> &registerImage() const { return m_model.registerImage(); }
    DriverSettings currentSettings() const { return m_model.settings(); }

    // A connect or an exchange with the board is under way (a write's read
    // back included): the actions that would start another are disabled,
    // and "Board > Cancel" (Escape) ends it.
    bool isBusy() const;
    bool isConnected() const;
    // The session with the board, for callers that watch its signals.
    const BoardSession &session() const;

    // The settings differ from what the board last gave or took and from
    // the file last opened or saved (start-up settings are not modified).
    bool isModified() const;
    // The recent files, newest first (at most eight).
    QStringList recentFiles() const;
    // Devices the system's list does not hold (the built-in board, names
    // given on the command line): they head the port list, from now on and
    // on every refresh.
    void setExtraPortNames(const QStringList &names);
    // The port list made anew, with `name` selected (none when it is not
    // listed).
    void selectPort(const QString &name);

    // Settings files: saving or opening a file, with a message naming the
    // file and the problem when it fails (an invalid file changes nothing);
    // an opened file is shown as a completed read of a board holding it,
    // with one message that says what the window's rules changed of it.
    // Nothing is sent to a board.
    bool saveSettings(const QString &path);
    bool openSettings(const QString &path);
    // The motor current asked in amperes RMS (settings/current_choice.h),
    // made with the window's settings; what was chosen, a line each. A
    // current the settings cannot give is said in a message.
    QStringList setMotorCurrent(double driveAmperes, std::optional<double> holdAmperes);
    // The identification as a board sent it: boardIdEdit shows it, and a
    // write sends these very bytes back as long as boardIdEdit still shows
    // that text.
    void setIdentification(const QByteArray &bytes);

    // For harnesses that feed replies without a board: arms the reply
    // handling as Read Settings (`read`) or Write Settings does, with
    // nothing sent; then a reply line as if it had arrived from the board,
    // true when it completed a read.
    void expectReplies(bool read);
    bool handleReplyLine(const QByteArray &line);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setUpActions();
    void bindControls();
    void bindControl(const SettingEntry &entry, QWidget *control);
    void resetToStartUp();
    // The texts with numbers in them, written with the regional decimal
    // separator: the lists' items ("3.2 µs") and the controls' tips.
    void showRegionalTexts();
    // A user's edit of the control of `entry`, handed to the model, then
    // the controls showing the model; one step of the history.
    void editControl(const SettingEntry &entry, QWidget *control, bool typing);
    void editIdentification(const QString &text);
    QString stepName(const SettingEntry &entry) const;
    // Typed text that names no item of `box`: what the list takes, in a tip
    // under the box.
    void showListHint(QComboBox *box, const QString &typed, const QStringList &items);
    // Every control shows what the model holds: values, items, check
    // states, enabled and shown states, captions. A control already showing
    // it is left alone (a box being typed into keeps its text).
    void showModel();
    // The status bar, the title with its modified marker, and what the
    // history's actions offer.
    void showStatus();
    // An action's change of the model as one step of the history.
    void recordStep(const SettingsModel &before, const QString &text);
    void showRead(const BoardRead &read);
    void showSettings(const DriverSettings &settings, const QString &fileName);
    void revertToBoardSettings();
    void chooseMotorCurrent();
    void tuneFromMotor();
    void editAdvancedSettings();
    bool saveAs();
    void openWithDialog();
    // The name a save suggests: the identification's, in the last folder used.
    QString suggestedSettingsPath() const;
    void showManual();
    void showAbout();
    // What a close does with modified settings: asks whether to write them
    // to the board, save them, discard them or not to close; true when the
    // window may close now. A write under way closes the window once the
    // board has stored it.
    bool mayClose();
    // The session is ending: the same question, answered for the session
    // manager.
    void commitData(QSessionManager &manager);
    // The close asked for during an exchange goes on once it has ended and
    // no box is open.
    void closeWhenIdle();

    std::unique_ptr<Ui::SettingsWindow> m_ui;
    SettingsModel m_model;
    EditHistory *m_history = nullptr;
    BoardController *m_board = nullptr;
    RecentFiles *m_recentFiles = nullptr;
    std::unique_ptr<StatusPanels> m_statusPanels;

    QAction *m_openAction = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_saveAsAction = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_connectAction = nullptr;
    QAction *m_readAction = nullptr;
    QAction *m_writeAction = nullptr;
    QAction *m_writeVerifyAction = nullptr;
    QAction *m_cancelAction = nullptr;
    QAction *m_quickConnectAction = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_revertAction = nullptr;
    QAction *m_motorCurrentAction = nullptr;
    QAction *m_tuneAction = nullptr;
    QAction *m_advancedAction = nullptr;
    QAction *m_manualAction = nullptr;
    QAction *m_aboutAction = nullptr;

    // The control of each setting the form shows, and the labels that show
    // the model's texts, found once by their names.
    std::vector<std::pair<const SettingEntry *, QWidget *>> m_controls;
    std::vector<QLabel *> m_shownLabels;
    std::vector<std::pair<QComboBox *, QStringList>> m_layoutItems;   // each list's items as the layout writes them
    QString m_settingsPath;                          // the settings file last saved or opened
    std::optional<DriverSettings> m_fileSettings;    // what that file holds
    DriverSettings m_startSettings;                  // start-up's
    bool m_shownOnce = false;
    bool m_closeWhenIdle = false;                    // a close came while an exchange was under way
};
