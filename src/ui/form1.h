#pragma once
// The settings window: every control of the layout, the link state and the
// event handlers. The settings and their rules are the settings model's
// (settings/settings_model.h): a control's change handler hands the edit to
// the model, and the controls show the model. The handlers live in the
// files of their subsystem:
//   ui/form1.cpp           start-up, wiring, showing the model
//   ui/current_rules.cpp   current and short-to-ground settings
//   ui/chopper_rules.cpp   chopper settings
//   ui/step_rules.cpp      step resolution, stallGuard and slope settings
//   ui/connection.cpp      port list, connect and disconnect
//   ui/commands.cpp        Read Settings and Write Settings
//   ui/replies.cpp         reply handling, one line per timer tick, and
//                          applying a completed read
// The exchange with the board itself (link/exchange.h) knows nothing of the
// window: the handlers drive it, and it tells the window what happened
// through TLinkEvents. The link state, the port among it, is the window's.

#include "link/exchange.h"
#include "settings/settings_file.h"
#include "settings/settings_model.h"
#include "ui_form1.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>

class QTimer;

class TForm1 : public QWidget, public Ui::Form1Layout, public TLinkState, private TLinkEvents
{
    Q_OBJECT
public:
    // Builds the controls from the layout, runs FormCreate, then binds the
    // handlers to their controls' events.
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QTimer *Timer1 = nullptr;

    // Devices the system's list does not hold (the built-in board, names
    // given on the command line); they head the port list on every refresh.
    QStringList EXTRA_PORT_NAMES;

    // Start-up.
    void FormCreate(QObject *Sender);

    // Connection, commands and replies.
    void ComboBox1DropDown(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button4Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void Timer1Timer(QObject *Sender);
    // What a tick does with the reply line it received; true when the line
    // completed a read.
    bool HandleReplyLine(const QByteArray &SIGNAL);
    // The device went away while connected (adapter unplugged): the port is
    // released, the window goes back to the disconnected state, and the user
    // is told once.
    void PortLost();

    // The identification as a board sent it: Edit1 shows it, and a write
    // sends these very bytes back as long as Edit1 still shows that text.
    void SetIdentification(const QByteArray &bytes);
    QByteArray IdentificationBytes() const { return m_model.IdentificationBytes(); }

    // Current and short-to-ground settings.
    void FloatSpinEdit1Change(QObject *Sender);
    void ComboBox2Change(QObject *Sender);
    void SpinEdit1Change(QObject *Sender);
    void SpinEdit2Change(QObject *Sender);
    void CheckBox2Change(QObject *Sender);
    void ComboBox4Change(QObject *Sender);

    // Chopper settings.
    void ComboBox7Change(QObject *Sender);
    void ComboBox8Change(QObject *Sender);
    void SpinEdit4Change(QObject *Sender);
    void ComboBox9Change(QObject *Sender);
    void ComboBox10Change(QObject *Sender);
    void SpinEdit5Change(QObject *Sender);
    void SpinEdit6Change(QObject *Sender);
    void CheckBox4Change(QObject *Sender);
    void CheckBox5Change(QObject *Sender);

    // Step resolution, stallGuard and slope settings.
    void CheckBox1Change(QObject *Sender);
    void ComboBox3Change(QObject *Sender);
    void CheckBox3Change(QObject *Sender);
    void SpinEdit3Change(QObject *Sender);
    void ComboBox5Change(QObject *Sender);
    void ComboBox6Change(QObject *Sender);

    // The settings model the controls show, and its register image (what a
    // write sends).
    const TSettingsModel &Settings() const { return m_model; }
    const std::array<int32_t, DATA_PAKETS> &RegisterImage() const { return m_model.TMC_REGISTER; }

    // Copies the staged words of a completed read into the image and
    // redraws every control from them.
    void ApplyReadImage();

    // Settings files (ui/settings_actions.cpp). What a write would send;
    // saving or opening a file, with a message naming the file and the
    // problem when it fails (an invalid file changes nothing); and showing
    // settings as a completed read of a board holding them does, with one
    // message that says what the window's rules changed of them. Nothing is
    // sent to a board.
    DriverSettings CurrentSettings() const;
    // The motor current asked in amperes RMS (settings/current_choice.h),
    // made with the window's settings; what was chosen, a line each. A
    // current the settings cannot give is said in a message.
    QStringList SetMotorCurrent(double driveAmperes, std::optional<double> holdAmperes);
    bool SaveSettings(const QString &path);
    bool OpenSettings(const QString &path);
    void ShowSettings(const DriverSettings &settings, const QString &fileName = {});

protected:
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BindHandlers();
    void SetUpSettingsFileActions();
    bool StartExchangeOrLose();
    void ShowDisconnected();

    // What the exchange with the board makes happen in the window.
    void StopReplies() override;
    void ExchangeEnded(LinkOutcome outcome) override;
    bool AnnounceBoard(const QByteArray &identification) override;
    void Identification(const QByteArray &identification) override;
    void SenseResistor(double ohms) override;
    void ReadComplete(const std::array<int32_t, DATA_PAKETS> &words) override;

    // A user's edit of a control, handed to the model, then the controls
    // showing the model.
    void EditSpin(TSettingsModel::TSpin &spin, const QSpinBox *box);
    void EditList(TSettingsModel::TList &list, const QComboBox *box);
    void EditCheck(TSettingsModel::TCheck &check, const QCheckBox *box);
    // Every control shows what the model holds: values, items, check
    // states, enabled and shown states, captions. A control already showing
    // it is left alone (a box being typed into keeps its text).
    void ShowModel();

    // The status bar's panels: the port and whether it is connected, the last
    // exchange and when, whether the window's settings differ from what the
    // board last gave or took, the settings file last opened or saved. Empty
    // until there is something to say.
    void ShowStatus();
    void NoteExchange(const QString &what);
    // The name a save suggests: the identification's, in the last folder used.
    QString SuggestedSettingsPath() const;

    TSettingsModel m_model;
    QString CONNECTED_PORT;       // the port name the connection was made with
    QString m_settingsPath;       // the settings file last saved or opened
    bool m_shownOnce = false;
    QLabel *m_statusPanels[4] = {};
    QString m_portStatus;         // "ttyUSB0 connected"
    QString m_exchangeStatus;     // "read 14:02:11"
    std::optional<DriverSettings> m_boardSettings;   // what the board last gave or took
    DriverSettings m_sentSettings;                   // what the write under way sends
    bool m_fromFile = false;      // the settings came from a file that no board has taken yet
};

// The one main window of the program.
extern TForm1 *Form1;

// The window's icon, a small driver chip with a stepper motor's rotor,
// drawn at size x size pixels (the window uses 16, 24 and 32; the
// installed icon theme takes more sizes).
QImage DriverIconImage(int size);
