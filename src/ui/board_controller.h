#pragma once
// The window's side of the board session: connect and disconnect, Read
// Settings, Write Settings, Write and Verify and Cancel, and what the window
// shows of them (the board's actions and buttons, the port list, the busy
// pointer, the status texts, the messages about the board). It holds what
// the window knows of the board: the settings it last gave or took, and
// whether it may hold a mix after a write that ended early. Nothing here
// waits on the board: the session (link/board_session.h) moves on its
// events and timers, and messages are shown from the event loop.

#include "link/board_session.h"
#include "link/exchange.h"
#include "settings/settings_format.h"
#include "settings/settings_model.h"
#include "ui/messages.h"   // MessageKind

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class QComboBox;
class QPushButton;
class QWidget;

class BoardController : public QObject, private LinkEvents
{
    Q_OBJECT
public:
    // The controls and actions it drives.
    struct Controls {
        QComboBox *portList;
        QPushButton *connectButton;
        QAction *connect;
        QAction *read;
        QAction *write;
        QAction *writeAndVerify;
        QAction *cancel;
    };

    // `model` is the window's settings (what a write sends, what a read
    // back is compared with); `window` gets the busy pointer.
    BoardController(const SettingsModel &model, const Controls &controls, QWidget *window);
    ~BoardController() override;

    const BoardSession &session() const { return *m_session; }
    bool isConnected() const { return m_session->isConnected(); }
    // A connect or an exchange is under way, a write's read back about to
    // begin, or a message about the board still to be shown.
    bool isBusy() const;

    // Devices the system's list does not hold (the built-in board, names
    // given on the command line); they head the port list on every refresh.
    void setExtraPortNames(const QStringList &names) { m_extraPortNames = names; }
    // The port list made anew: the extra names, then the system's ports.
    void refreshPortList();
    // The port list at start: the extra names and the system's ports, the
    // port last connected selected where it is listed, else none.
    void restorePort();

    // What the window knows of the board.
    const std::optional<DriverSettings> &boardSettings() const { return m_boardSettings; }
    const std::optional<SettingsModel> &boardModel() const { return m_boardModel; }
    // A write ended before the board confirmed every word: it may hold a
    // mix of its old settings and the new, until a read or a write says
    // again what it holds.
    bool boardMayHoldMix() const { return m_boardMixed; }
    // The last read back found the board holding other values.
    bool verifyFailed() const { return m_verifyFailed; }
    // The status bar's port panel ("ttyUSB0 connected") and last exchange
    // ("read 14:02:11", or what the session waits for).
    QString portStatus() const { return m_portStatus; }
    QString exchangeStatus() const { return m_exchangeStatus; }

    // The window holds the settings of this file (its name), which no board
    // has taken yet: a connect asks before showing the board's in their
    // place. Empty: none.
    void setUnsentFile(const QString &fileName) { m_unsentFile = fileName; }

    // "Board > Quick Connect": a connect asks the board at once, and gives
    // it the connect's waits only when it does not answer (a board that
    // restarts when its port opens). Remembered across starts.
    void setQuickConnect(bool quick);
    bool isQuickConnect() const { return m_session->isQuickConnect(); }
    void restoreQuickConnect();

    // The board's actions.
    void connectOrDisconnect();
    void read();
    void write();
    void writeAndVerify();
    void cancel();
    // A close asks for the write (verified after a failed verify): the
    // window closes once the board has stored it (closeRequested); false
    // when nothing went out.
    bool writeBeforeClose();
    bool writeForCloseUnderWay() const { return m_closeAfterWrite; }

    // A reply line as if it had arrived from the board, for harnesses; true
    // when it completed a read. `expectReplies` arms the reply handling as
    // a read (or a write) does, with nothing sent.
    bool handleReplyLine(const QByteArray &line) { return m_session->handleLine(line); }
    void expectReplies(bool read);

    // A message about the board, shown once the handler that has it to say
    // has returned.
    void tell(const QString &text, const QString &detail = {}, MessageKind kind = MessageKind::Notice,
              bool errorReport = false);
    // An error that escaped a handler, as such a report is shown.
    void tellErrorReport(const QString &report);

signals:
    // A read completed (not a write's read back): the window shows it.
    void boardRead(const BoardRead &read);
    // Anything the window shows of the board changed: the status texts,
    // what the board holds, busy or not.
    void changed();
    // The write a close asked for is stored: the close goes on.
    void closeRequested();

private:
    void onConnectFinished(bool opened, const QString &why, SerialLine::OpenProblem problem);
    void onLineFailed(const QString &why, BoardSession::State during);
    void showSessionState();
    void showDisconnected();
    void noteExchange(const QString &what);
    QString mixNote(const QString &what) const;
    void tellNext();
    struct Told {
        QString text;
        QString detail;
        MessageKind kind;
        bool errorReport;
    };
    void showTold(const Told &told);
    void readBackSoon();
    void verifyWrite();
    void verifyCompleted(const BoardRead &read);
    QString verifyNote();
    void boardTook(const DriverSettings &settings, const SettingsModel &model);

    // What the replies make happen.
    void stopReplies() override;
    void exchangeEnded(LinkOutcome outcome) override;
    bool announceBoard(const QByteArray &identification) override;
    void readCompleted(const BoardRead &read) override;
    void readIncomplete(const QString &missing) override;

    const SettingsModel &m_model;
    Controls m_controls;
    QWidget *m_window;
    BoardSession *m_session;
    QStringList m_extraPortNames;
    QString m_connectedPort;       // the port name the connection was made with
    QString m_connectingPort;      // the port name of the connect under way
    bool m_readAfterConnect = true;   // the connect under way reads the board once connected
    QString m_shownActivity;       // what the status bar shows of the session's activity
    QString m_portStatus;
    QString m_exchangeStatus;
    QString m_unsentFile;
    std::optional<DriverSettings> m_boardSettings;   // what the board last gave or took
    std::optional<SettingsModel> m_boardModel;       // the whole model then
    DriverSettings m_sentSettings;                   // what the write under way sends
    SettingsModel m_sentModel;                       // and the model when it began
    bool m_boardMixed = false;
    bool m_verifyFailed = false;
    bool m_closeAfterWrite = false;   // the write under way was asked for by a close
    bool m_verifyAfterWrite = false;  // the write under way is read back once stored
    bool m_verifyPending = false;     // the read back is about to start
    bool m_verifying = false;         // the read under way reads back a write
    QList<Told> m_toTell;             // messages told and not yet shown
};
