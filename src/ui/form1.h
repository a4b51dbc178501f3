#pragma once
// The settings window: every control of the layout, the link state and the
// event handlers that do all the work. The handlers live in the files of
// their subsystem:
//   ui/form1.cpp           start-up, wiring, current displays
//   ui/current_rules.cpp   current and short-to-ground settings
//   ui/chopper_rules.cpp   chopper settings
//   ui/step_rules.cpp      step resolution, stallGuard and slope settings
//   link/connection.cpp    port list, connect and disconnect
//   link/protocol.cpp      Read Settings and Write Settings
//   link/replies.cpp       reply handling, one line per timer tick
//   link/apply.cpp         applying a completed read to the window

#include "ui_form1.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <cstdint>

class QTimer;

class TForm1 : public QWidget, public Ui::Form1Layout
{
    Q_OBJECT
public:
    // Builds the controls from the layout, runs FormCreate, then binds the
    // handlers to their controls' events.
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QTimer *Timer1 = nullptr;

    // Link state.
    bool CONNECTED = false;     // the port SERV is open
    bool RCV_AKTIV = false;     // a reply is under way: time-outs are silent
    bool RCV_OK = false;        // the next "OK" is expected
    bool BOARD_FOUND = false;   // the board has been announced
    int32_t RCV_TIMEOUT = 0;    // ms of each receive
    int32_t CNT_RD_DATA_PAKET = 0;
    int32_t CNT_WR_DATA_PAKET = 0;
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

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BindHandlers();
    void ArmReplyHandling();
    void ShowChopperModeControls(bool constantOffTime);
    void RecomposeHoldWord();
    float PeakCurrent(int scale) const;

    bool APPLYING_READ = false;   // a completed read is being applied
    bool m_shownOnce = false;
};

// The one main window of the program.
extern TForm1 *Form1;

// The window's icon, a small driver chip with a stepper motor's rotor,
// drawn at size x size pixels (the window uses 16, 24 and 32; the
// installed icon theme takes more sizes).
QImage DriverIconImage(int size);
