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

#include "link/exchange.h"
#include "settings/settings_format.h"
#include "settings/settings_model.h"
#include "ui_settings_window.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>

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
    bool saveSettings(const QString &path);
    bool openSettings(const QString &path);
    void showSettings(const DriverSettings &settings, const QString &fileName = {});

protected:
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void bindHandlers();
    void setUpSettingsFileActions();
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
};


// The window's icon, a small driver chip with a stepper motor's rotor,
// drawn at size x size pixels (the window uses 16, 24 and 32; the
// installed icon theme takes more sizes).
QImage driverIconImage(int size);
