#pragma once
// The settings window: every control of the layout, the link state and the
// event handlers that do all the work. The handlers live in the files of
// their subsystem:
//   ui/form1.cpp           start-up, wiring, current displays
//   ui/current_rules.cpp   current and short-to-ground settings
//   ui/chopper_rules.cpp   chopper settings
//   ui/step_rules.cpp      step resolution, stallGuard and slope settings
//   ui/connection.cpp      port list, connect and disconnect
//   ui/commands.cpp        Read Settings and Write Settings
//   ui/replies.cpp         reply handling, one line per timer tick
//   ui/apply.cpp           applying a completed read to the window
// The exchange with the board itself (link/exchange.h) knows nothing of the
// window: the handlers drive it, and it tells the window what happened
// through TLinkEvents. The link state is the window's too.

#include "link/exchange.h"
#include "ui/settings_file.h"
#include "ui_form1.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <cstdint>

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
    // What a tick does with the reply line it received.
    void HandleReplyLine(const QByteArray &SIGNAL);
    // The device went away while connected (adapter unplugged): the port is
    // released, the window goes back to the disconnected state, and the user
    // is told once.
    void PortLost();

    // The identification as a board sent it: Edit1 shows it, and a write
    // sends these very bytes back as long as Edit1 still shows that text.
    void SetIdentification(const QByteArray &bytes);
    QByteArray IdentificationBytes() const;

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

    // The current displays: the drive pair (Label14, Label16), the hold
    // display (Label24), and all three in that order.
    void UpdateDriveCurrentDisplay();
    void UpdateHoldCurrentDisplay();
    void UpdateCurrentDisplays();

    // Copies the staged words of a completed read into the image and
    // redraws every control from them.
    void ApplyReadImage();

    // Settings files (ui/settings_actions.cpp). What a write would send;
    // saving or opening a file, with a message naming the file and the
    // problem when it fails (an invalid file changes nothing); and showing
    // settings as a completed read of a board holding them does. Nothing is
    // sent to a board.
    DriverSettings CurrentSettings() const;
    bool SaveSettings(const QString &path);
    bool OpenSettings(const QString &path);
    void ShowSettings(const DriverSettings &settings);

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
    void ReadComplete() override;
    void ShowChopperModeControls(bool constantOffTime);
    void RecomposeHoldWord();
    float PeakCurrent(int scale) const;

    bool APPLYING_READ = false;   // a completed read is being applied
    QString CONNECTED_PORT;       // the port name the connection was made with
    QByteArray ID_BYTES;          // the identification last read ...
    QString ID_SHOWN;             // ... and the text Edit1 got for it
    QString m_settingsPath;       // the settings file last saved or opened
    bool m_shownOnce = false;
};

// The one main window of the program.
extern TForm1 *Form1;

// The window's icon, a small driver chip with a stepper motor's rotor,
// drawn at size x size pixels (the window uses 16, 24 and 32; the
// installed icon theme takes more sizes).
QImage DriverIconImage(int size);
