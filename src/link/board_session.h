#pragma once
// One board session: the line to a board and every exchange on it, as
// states moved on by the line's events and by timers. Nothing here waits:
// a connect's two waits, the pause after each register command, the reply
// time-out and the silence that ends a reply cut short are timers; the
// reply lines are handled as they arrive (link/exchange.h). The window
// and the command line drive the same session and hear what happened
// from its signals and from the LinkEvents they give it.

#include "link/exchange.h"
#include "link/serial_line.h"
#include "register/sense_resistor.h"
#include "register/tmc_register.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>

class BoardSession : public QObject
{
    Q_OBJECT
public:
    // What the session is doing.
    enum class State {
        Disconnected,   // no line
        Connecting,     // the port is open; the board gets its time to start
        Idle,           // connected, no exchange
        Settling,       // an exchange waits for the rest of an earlier reply to pass
        Reading,        // the read request is out; its reply is awaited
        Writing,        // the write's commands go out and are confirmed
    };
    Q_ENUM(State)

    // `events` hears what the replies make happen; it outlives the session.
    explicit BoardSession(LinkEvents &events, QObject *parent = nullptr);
    ~BoardSession() override;

    // Who hears what the replies make happen from now on (a command run on
    // a session another made); it outlives the session or is replaced.
    void setEvents(LinkEvents &events) { m_events = &events; }
    LinkEvents &events() const { return *m_events; }

    State state() const { return m_state; }
    bool isConnected() const { return m_state != State::Disconnected && m_state != State::Connecting; }
    // A connect or an exchange is under way.
    bool isBusy() const { return m_state == State::Connecting || isExchanging(); }
    bool isExchanging() const
    {
        return m_state == State::Settling || m_state == State::Reading || m_state == State::Writing;
    }
    QString portName() const { return m_portName; }
    // What the busy session waits for, in the words of the status bar
    // ("connecting: the board gets 2 s to start", "reading", "writing word
    // 3 of 6"); empty when idle.
    QString activity() const;
    // The reply state of the exchange under way, or of the last one.
    const BoardLink &replyState() const { return m_link; }
    BoardLink &replyState() { return m_link; }
    // Handles one reply line as if it had arrived on the line, for
    // harnesses that feed replies without a board; true when it completed
    // a read. A conversion that fails throws ConversionError out of it.
    bool handleLine(const QByteArray &line);
    // Arms the reply handling as read() (or write()) does, with nothing
    // sent and the board's announcement forgotten: a fresh exchange for
    // harnesses that feed its lines to handleLine().
    void expectReplies(bool read);
    // The exchange under way, or the last one (Reading or Writing).
    State lastExchange() const { return m_exchange; }
    // The register commands of the last write that went out (0 to 6).
    int wordsSent() const { return m_wordsSent; }
    // The line, while there is one (tests look at what it holds).
    const SerialLine *line() const { return m_line.get(); }

    // Opens the port with the board's line settings (9600 baud, 8N1, no flow
    // control) and gives the board ConnectWaitMs after opening and again
    // after setting the line; connectFinished tells the end. While not
    // disconnected, nothing happens.
    // A quick connect sets the line at once and ends without the waits,
    // for a board that is ready as soon as its port opens. Its first read
    // is the board's test: a board that sends nothing within the reply
    // time-out gets the waits then (the state is Connecting meanwhile) and
    // is asked again, so that a board that restarts when its port opens is
    // read all the same, a few seconds later. A write as the first exchange
    // gets the waits before it: a board still starting would lose some of
    // its words.
    void connectToBoard(const QString &port);
    // Whether the next connects are quick (off: every connect waits, the
    // bytes and their timing as they always were).
    void setQuickConnect(bool quick) { m_quickConnect = quick; }
    bool isQuickConnect() const { return m_quickConnect; }
    // Releases the line at once; a connect or an exchange under way stops
    // there, and nothing of it is told.
    void disconnectFromBoard();
    // The read request; the reply goes to the events. False when the
    // session is not idle.
    bool read();
    // The eight commands of a write, RegisterPauseMs after each register
    // command; the replies go to the events. False when not idle.
    bool write(const QByteArray &identification, const SenseResistor &senseResistor,
               const std::array<int32_t, WordCount> &words);
    // Ends the connect or the exchange under way at once: a connect closes
    // the port and sends nothing more; an exchange ends with
    // LinkOutcome::Cancelled, what arrived of it kept in replyState().
    void cancel();
    // A write sends no further command; the confirmations of those that went
    // out are still taken. It ends once they are in (Cancelled; Stored when
    // all six words had gone out), or ReplyTimeoutMs after the last byte
    // (Cancelled).
    void stopSending();

signals:
    void stateChanged(BoardSession::State state);
    // The connect ended: opened (the session is idle), or not, with the
    // reason (`why`: the system's text; `problem`: what kind). A cancelled
    // connect ends with opened false and an empty `why`.
    void connectFinished(bool opened, const QString &why, SerialLine::OpenProblem problem);
    // The device went away, or the line stopped taking bytes (`why` says
    // which); the line has been released and the session is disconnected.
    // An exchange under way ends with it (replyState() keeps what arrived).
    void lineFailed(const QString &why, BoardSession::State during);
    // A number in a reply line could not be converted; the handling of that
    // line stopped there and the exchange goes on.
    void lineNotConverted(const QString &report);
    // A register command of the write went out (index 0 to 5).
    void wordSent(int index);
    // The board confirmed a command of the write (`count` so far).
    void wordConfirmed(int count);
    // The activity text changed.
    void activityChanged(const QString &activity);

private:
    class Events;
    void setState(State state);
    void releaseLine();
    // The board's line settings (9600 baud, 8N1, no flow control); false,
    // with the line's error, when the port refuses them.
    bool setBoardLineSettings();
    void onReadyRead();
    void handleLines();
    void afterLine();
    void startExchange(State exchange);
    void beginExchange();
    void sendNext();
    void onSent();
    void onPauseOver();
    void onReplyTimeout();
    void onSilence();
    void onDrainTimeout();
    void onLineLost();
    void endExchange(LinkOutcome outcome);
    void exchangeOver();
    void failLine(const QString &why);
    void armReplyTimeout();
    void startConnectWaits();

    LinkEvents *m_events;
    std::unique_ptr<Events> m_proxy;
    std::unique_ptr<SerialLine> m_line;
    BoardLink m_link;
    State m_state = State::Disconnected;
    State m_exchange = State::Idle;   // the exchange that Settling leads to
    QString m_portName;
    int m_connectStep = 0;
    bool m_quickConnect = false;
    // The first exchange after a quick connect has not ended: a read that
    // meets silence gives the board the connect's waits and goes again.
    bool m_testingQuickConnect = false;
    // The exchange that begins once the connect's waits are over (Reading,
    // Writing), or Idle when they end a connect.
    State m_afterWaits = State::Idle;
    // A write's commands, and the next to go out.
    QList<QByteArray> m_commands;
    int m_nextCommand = 0;
    int m_wordsSent = 0;
    int m_handling = 0;            // lines being handled (their events may open a modal loop)
    bool m_silenceDue = false;     // the silence ran out while a line was still arriving
    bool m_sendingStopped = false; // stopSending(): the write awaits the confirmations of what went out
    QTimer m_connectTimer;
    QTimer m_pauseTimer;
    QTimer m_replyTimer;
    QTimer m_silenceTimer;
    QTimer m_settleQuietTimer;
    QTimer m_settleLimitTimer;
    QTimer m_drainTimer;
    QTimer m_nestedPoll;   // the line looked at while a line's events run a modal loop
};
