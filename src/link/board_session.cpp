#include "link/board_session.h"

#include "link/protocol.h"

#include <QDeadlineTimer>

#include <utility>

// The reply handling's events, seen by the session first: the end of an
// exchange makes the session idle before its client hears of it, so that
// the client may start the next one from there.
class BoardSession::Events : public LinkEvents
{
public:
    explicit Events(BoardSession &session) : m_session(session) {}

    void stopReplies() override
    {
        m_session.exchangeOver();
        m_session.m_events->stopReplies();
    }
    void exchangeEnded(LinkOutcome outcome) override { m_session.m_events->exchangeEnded(outcome); }
    bool announceBoard(const QByteArray &identification) override
    {
        return m_session.m_events->announceBoard(identification);
    }
    void readCompleted(const BoardRead &read) override { m_session.m_events->readCompleted(read); }
    void readIncomplete(const QString &missing) override { m_session.m_events->readIncomplete(missing); }

private:
    BoardSession &m_session;
};

namespace {

// Lines handled in one go before the event loop gets its turn.
constexpr int LinesAtOnce = 64;

qint64 sessionClockMs()
{
    return QDeadlineTimer::current().deadline();
}

}  // namespace

BoardSession::BoardSession(LinkEvents &events, QObject *parent)
    : QObject(parent), m_events(&events), m_proxy(std::make_unique<Events>(*this))
{
    for (QTimer *timer : {&m_connectTimer, &m_pauseTimer, &m_replyTimer, &m_silenceTimer, &m_settleQuietTimer,
                          &m_settleLimitTimer, &m_drainTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_state != State::Connecting)
            return;
        if (m_connectStep == 1) {
            // The line is set once the board has had its first second.
            if (!setBoardLineSettings()) {
                const QString why = m_line->errorText();
                if (m_afterWaits != State::Idle) {
                    failLine(why);
                    return;
                }
                const bool gone = m_line->lastError() == SerialLine::Error::Lost;
                releaseLine();
                setState(State::Disconnected);
                emit connectFinished(false, why, gone ? SerialLine::OpenProblem::NoSuchDevice : SerialLine::OpenProblem::Other);
                return;
            }
            m_connectStep = 2;
            m_connectTimer.start(ConnectWaitMs);
            return;
        }
        if (m_afterWaits != State::Idle) {
            // The waits a quick connect left out, over: the exchange asked
            // for goes (again) now.
            m_afterWaits = State::Idle;
            beginExchange();
            return;
        }
        setState(State::Idle);
        emit connectFinished(true, {}, SerialLine::OpenProblem::None);
    });
    m_nestedPoll.setInterval(ReplyTickMs);
    connect(&m_nestedPoll, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] {
                if (m_handling > 0)
                    handleLines();
            },
            Qt::QueuedConnection);
    });
    connect(&m_pauseTimer, &QTimer::timeout, this, &BoardSession::onPauseOver);
    connect(&m_replyTimer, &QTimer::timeout, this, &BoardSession::onReplyTimeout);
    connect(&m_silenceTimer, &QTimer::timeout, this, &BoardSession::onSilence);
    connect(&m_drainTimer, &QTimer::timeout, this, &BoardSession::onDrainTimeout);
    const auto settled = [this] {
        if (m_state != State::Settling)
            return;
        m_settleQuietTimer.stop();
        m_settleLimitTimer.stop();
        beginExchange();
    };
    connect(&m_settleQuietTimer, &QTimer::timeout, this, settled);
    connect(&m_settleLimitTimer, &QTimer::timeout, this, settled);
}

BoardSession::~BoardSession()
{
    releaseLine();
}

QString BoardSession::activity() const
{
    switch (m_state) {
    case State::Disconnected:
    case State::Idle:
        break;
    case State::Connecting:
        if (m_testingQuickConnect && m_afterWaits == State::Idle)
            return QStringLiteral("connecting");   // a quick connect: the board is asked at once
        return QStringLiteral("connecting: the board gets %1 s to start").arg(2 * ConnectWaitMs / 1000);
    case State::Settling:
        return QStringLiteral("waiting for the board to finish its last reply");
    case State::Reading:
        return QStringLiteral("reading");
    case State::Writing:
        return QStringLiteral("writing word %1 of 6").arg(qMax(m_wordsSent, 1));
    }
    return {};
}

void BoardSession::setState(State state)
{
    if (m_state == state)
        return;
    const QString was = activity();
    m_state = state;
    emit stateChanged(state);
    if (activity() != was)
        emit activityChanged(activity());
}

void BoardSession::releaseLine()
{
    for (QTimer *timer : {&m_connectTimer, &m_pauseTimer, &m_replyTimer, &m_silenceTimer, &m_settleQuietTimer,
                          &m_settleLimitTimer, &m_drainTimer})
        timer->stop();
    m_commands.clear();
    m_testingQuickConnect = false;
    m_afterWaits = State::Idle;
    if (m_line) {
        m_line->setLostHandler(nullptr);
        m_line->setReadyReadHandler(nullptr);
        m_line->setBytesWrittenHandler(nullptr);
    }
    m_line.reset();
}

void BoardSession::connectToBoard(const QString &port)
{
    if (m_state != State::Disconnected)
        return;
    m_portName = port;
    // A board once announced is not announced again by a new connect; a
    // read that finds no board forgets it.
    const bool boardFound = m_link.boardFound;
    m_link = BoardLink();
    m_link.boardFound = boardFound;
    m_line = std::make_unique<SerialLine>();
    m_line->connect(port);
    if (m_line->lastError() != SerialLine::Error::NoError) {
        const QString why = m_line->errorText();
        const SerialLine::OpenProblem problem = m_line->lastOpenProblem();
        releaseLine();
        emit connectFinished(false, why, problem);
        return;
    }
    m_line->setLostHandler([this] { onLineLost(); });
    m_line->setReadyReadHandler([this] { onReadyRead(); });
    m_line->setBytesWrittenHandler([this] { onSent(); });
    if (m_quickConnect) {
        if (!setBoardLineSettings()) {
            const QString why = m_line->errorText();
            releaseLine();
            emit connectFinished(false, why, SerialLine::OpenProblem::Other);
            return;
        }
        // Ends from the event loop, as every connect does.
        m_testingQuickConnect = true;
        m_connectStep = 2;
        m_connectTimer.start(0);
    } else {
        m_connectStep = 1;
        m_connectTimer.start(ConnectWaitMs);
    }
    setState(State::Connecting);
}

void BoardSession::startConnectWaits()
{
    m_testingQuickConnect = false;
    m_connectStep = 1;
    m_connectTimer.start(ConnectWaitMs);
    setState(State::Connecting);
}

void BoardSession::disconnectFromBoard()
{
    if (m_state == State::Disconnected)
        return;
    // The owner's own doing: an exchange under way just stops, untold.
    if (isExchanging())
        m_link.replyMayGoOn = true;
    releaseLine();
    setState(State::Disconnected);
}

bool BoardSession::read()
{
    if (m_state != State::Idle)
        return false;
    startExchange(State::Reading);
    return true;
}

bool BoardSession::write(const QByteArray &identification, const SenseResistor &senseResistor,
                         const std::array<int32_t, WordCount> &words)
{
    if (m_state != State::Idle)
        return false;
    m_commands = {identificationCommand(identification), senseResistorCommand(senseResistor)};
    for (int i = 0; i < WordCount; ++i)
        m_commands << registerCommand(i, words[static_cast<size_t>(i)]);
    startExchange(State::Writing);
    return true;
}

void BoardSession::cancel()
{
    if (m_state == State::Connecting && m_afterWaits != State::Idle) {
        // The waits before an exchange: nothing of it has gone out yet.
        m_connectTimer.stop();
        m_afterWaits = State::Idle;
        m_commands.clear();
        endExchange(LinkOutcome::Cancelled);
        return;
    }
    if (m_state == State::Connecting) {
        releaseLine();
        setState(State::Disconnected);
        emit connectFinished(false, {}, SerialLine::OpenProblem::None);
        return;
    }
    if (!isExchanging())
        return;
    // Nothing more goes out; the board may still answer what it has, which
    // the next exchange lets pass first.
    const bool sending = m_state == State::Writing && !m_link.writeSent;
    m_commands.clear();
    if (sending && m_line)
        m_line->purge();
    m_link.replyMayGoOn = true;
    endExchange(LinkOutcome::Cancelled);
}

void BoardSession::stopSending()
{
    if (m_state != State::Writing)
        return;
    m_sendingStopped = true;
    m_commands.clear();
    m_pauseTimer.stop();
    m_link.writeSent = true;
    if (m_link.wordsConfirmed >= m_wordsSent && m_wordsSent < WordCount) {
        endExchange(LinkOutcome::Cancelled);
        return;
    }
    armReplyTimeout();
}

void BoardSession::startExchange(State exchange)
{
    m_exchange = exchange;
    // Whatever is left of an earlier reply goes first: a new exchange starts
    // on a quiet line, so that the rest of an earlier reply can neither
    // complete it nor be taken for its answer.
    if (m_link.replyMayGoOn) {
        setState(State::Settling);
        m_line->dropArrived();
        m_settleQuietTimer.start(int(qMax<qint64>(m_line->lastActivityMs() + ReplyTimeoutMs - sessionClockMs(), 0)));
        m_settleLimitTimer.start(2 * ReplyTimeoutMs);
        return;
    }
    if (m_testingQuickConnect && exchange == State::Writing) {
        m_afterWaits = State::Writing;
        startConnectWaits();
        return;
    }
    beginExchange();
}

void BoardSession::beginExchange()
{
    if (!m_line || m_line->lost()) {
        onLineLost();
        return;
    }
    m_line->purge();
    armExchange(m_link);
    m_silenceDue = false;
    m_sendingStopped = false;
    m_wordsSent = 0;
    m_nextCommand = 0;
    if (m_exchange == State::Reading) {
        m_commands.clear();
        setState(State::Reading);
        m_line->sendString(readRequestCommand());
        m_link.readRequested = true;
        if (m_line->lost()) {
            onLineLost();
            return;
        }
        if (m_line->bytesToWrite() > 0)
            m_drainTimer.start(m_line->drainLimitMs());
        armReplyTimeout();
        return;
    }
    m_link.writeSent = false;
    setState(State::Writing);
    sendNext();
}

void BoardSession::sendNext()
{
    // The identification and the sense resistor go out with the first
    // register command; each register command is followed by its pause,
    // counted from when the line has taken it.
    while (m_nextCommand < m_commands.size()) {
        const int index = m_nextCommand++;
        m_line->sendString(m_commands[index]);
        if (m_line->lost()) {
            QTimer::singleShot(0, this, &BoardSession::onLineLost);
            return;
        }
        if (m_line->lastError() != SerialLine::Error::NoError) {
            failLine(m_line->errorText());
            return;
        }
        if (index >= 2) {
            const QString was = activity();
            m_wordsSent = index - 1;
            emit wordSent(index - 2);
            if (activity() != was)
                emit activityChanged(activity());
            if (m_line->bytesToWrite() > 0)
                m_drainTimer.start(m_line->drainLimitMs());
            else
                m_pauseTimer.start(RegisterPauseMs);
            return;
        }
    }
}

void BoardSession::onSent()
{
    if (!m_line || m_line->bytesToWrite() > 0 || !m_drainTimer.isActive())
        return;
    m_drainTimer.stop();
    if (m_state == State::Writing && !m_link.writeSent)
        m_pauseTimer.start(RegisterPauseMs);
}

void BoardSession::onDrainTimeout()
{
    if (!m_line || m_line->bytesToWrite() == 0) {
        onSent();
        return;
    }
    failLine(QStringLiteral("the port did not take the bytes within %1 s").arg((m_line->drainLimitMs() + 999) / 1000));
}

void BoardSession::onPauseOver()
{
    if (m_state != State::Writing)
        return;
    if (m_nextCommand < m_commands.size()) {
        sendNext();
        return;
    }
    // Every command is out: the board's confirmations are judged now, and
    // as they come.
    m_link.writeSent = true;
    if (endJudgedWrite(m_link, *m_proxy))
        return;
    if (!m_link.replyUnderWay) {
        armReplyTimeout();
    } else if (!m_silenceTimer.isActive()) {
        m_silenceTimer.start(ReplySilenceMs);
    }
}

void BoardSession::armReplyTimeout()
{
    m_replyTimer.start(ReplyTimeoutMs);
}

void BoardSession::onReadyRead()
{
    if (!m_line)
        return;
    if (m_state == State::Settling) {
        m_line->dropArrived();
        m_settleQuietTimer.start(ReplyTimeoutMs);
        return;
    }
    // Between exchanges the bytes wait: the next exchange starts by
    // dropping them.
    if (!isExchanging())
        return;
    // Any byte is an answer of sorts: the time-out counts silence.
    if (m_replyTimer.isActive())
        m_replyTimer.start(ReplyTimeoutMs);
    handleLines();
}

void BoardSession::handleLines()
{
    // A line's events may open a modal loop (a message box), inside which
    // the line goes on arriving: the lines that come meanwhile are handled
    // there, in order, as they would be outside it. The time-outs wait
    // until the line's handling has returned.
    // A serial port does not tell of new bytes while its own notice is
    // being answered, so inside such a loop the line is looked at every
    // ReplyTickMs, in a call of its own (a timer's slot is not run again
    // while it is still inside it).
    if (++m_handling == 1)
        m_nestedPoll.start();
    QByteArray line;
    int handled = 0;
    while ((m_state == State::Reading || m_state == State::Writing) && m_line && m_line->takeLine(line)) {
        const bool exchangeLine = isExchangeLine(line);
        const int confirmedBefore = m_link.wordsConfirmed;
        const bool writing = m_state == State::Writing;
        try {
            handleReplyLine(m_link, line, *m_proxy);
        } catch (const ConversionError &error) {
            emit lineNotConverted(error.text());
        }
        if (writing && m_link.wordsConfirmed > confirmedBefore)
            emit wordConfirmed(m_link.wordsConfirmed);
        if (!(m_state == State::Reading || m_state == State::Writing))
            break;
        if (m_sendingStopped && m_link.wordsConfirmed >= m_wordsSent) {
            endExchange(LinkOutcome::Cancelled);
            break;
        }
        if (exchangeLine && m_link.replyUnderWay) {
            // A write that sends nothing more awaits its confirmations a
            // reply time-out after the last; otherwise the silence decides.
            if (m_sendingStopped)
                armReplyTimeout();
            else
                m_replyTimer.stop();
            m_silenceDue = false;
            m_silenceTimer.start(ReplySilenceMs);
        } else if (m_silenceDue) {
            // The line that was still arriving when the silence ran out is
            // no line of the exchange.
            m_silenceDue = false;
            m_link.replyMayGoOn = true;
            endExchange(LinkOutcome::CutShort);
            break;
        }
        // A device that floods the line gets its turn in parts: the window
        // goes on answering between them.
        if (++handled == LinesAtOnce && m_handling == 1) {
            QTimer::singleShot(0, this, [this] {
                if (m_handling == 0)
                    handleLines();
            });
            break;
        }
    }
    if (--m_handling == 0)
        m_nestedPoll.stop();
}

bool BoardSession::handleLine(const QByteArray &line)
{
    return handleReplyLine(m_link, line, *m_proxy);
}

bool BoardSession::setBoardLineSettings()
{
    m_line->setLineSettings(QSerialPort::Baud9600, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                            QSerialPort::NoFlowControl);
    return m_line->lastError() == SerialLine::Error::NoError;
}

void BoardSession::expectReplies(bool read)
{
    m_link = BoardLink();   // no board announced yet
    armExchange(m_link);
    m_link.readRequested = read;
    m_exchange = read ? State::Reading : State::Writing;
}

void BoardSession::onReplyTimeout()
{
    if (!isExchanging() || m_state == State::Settling)
        return;
    if (m_handling) {
        m_replyTimer.start(ReplyTickMs);
        return;
    }
    // The time-out counts silence: bytes that arrived meanwhile (a line
    // still arriving, a device's chatter) put it off.
    if (m_line) {
        const qint64 quietMs = sessionClockMs() - m_line->lastActivityMs();
        if (quietMs < ReplyTimeoutMs) {
            m_replyTimer.start(int(ReplyTimeoutMs - quietMs));
            return;
        }
    }
    if (m_sendingStopped) {
        endExchange(LinkOutcome::Cancelled);
        return;
    }
    if (m_link.replyUnderWay)
        return;   // the silence decides
    if (m_state == State::Writing) {
        // Every command went out (the time-out runs only then) and nothing
        // came back.
        endExchange(LinkOutcome::NotConfirmed);
        return;
    }
    if (m_testingQuickConnect && m_state == State::Reading) {
        // Nothing came after a quick connect: the board may be starting
        // (one that restarts when its port opens), and gets the connect's
        // waits before it is asked again.
        for (QTimer *timer : {&m_replyTimer, &m_silenceTimer, &m_drainTimer})
            timer->stop();
        m_afterWaits = State::Reading;
        startConnectWaits();
        return;
    }
    m_link.boardFound = false;
    endExchange(LinkOutcome::BoardNotFound);
}

void BoardSession::onSilence()
{
    if (!isExchanging() || m_state == State::Settling || !m_link.replyUnderWay)
        return;
    if (m_handling) {
        m_silenceTimer.start(ReplyTickMs);
        return;
    }
    // The words of a write go out whatever comes back; its silence is
    // judged once they are out.
    if (m_state == State::Writing && !m_link.writeSent)
        return;
    // A line still arriving is no silence: it is judged once it has ended,
    // or once its bytes too have stopped for ReplySilenceMs.
    if (m_line && m_line->lineArriving()) {
        const qint64 quietMs = sessionClockMs() - m_line->lastActivityMs();
        if (quietMs < ReplySilenceMs) {
            m_silenceDue = true;
            m_silenceTimer.start(int(ReplySilenceMs - quietMs));
            return;
        }
    }
    m_link.replyMayGoOn = true;
    endExchange(LinkOutcome::CutShort);
}

void BoardSession::onLineLost()
{
    if (m_state == State::Disconnected)
        return;
    if (m_handling) {
        QTimer::singleShot(ReplyTickMs, this, &BoardSession::onLineLost);
        return;
    }
    failLine(QStringLiteral("the device is gone"));
}

void BoardSession::failLine(const QString &why)
{
    // During the waits before an exchange, the exchange is what failed.
    const State during = m_state == State::Connecting && m_afterWaits != State::Idle ? m_afterWaits : m_state;
    releaseLine();
    setState(State::Disconnected);
    if (during == State::Connecting)
        emit connectFinished(false, why, SerialLine::OpenProblem::NoSuchDevice);
    else
        emit lineFailed(why, during);
}

void BoardSession::endExchange(LinkOutcome outcome)
{
    m_proxy->stopReplies();
    m_events->exchangeEnded(outcome);
}

void BoardSession::exchangeOver()
{
    for (QTimer *timer : {&m_pauseTimer, &m_replyTimer, &m_silenceTimer, &m_settleQuietTimer, &m_settleLimitTimer,
                          &m_drainTimer})
        timer->stop();
    m_commands.clear();
    m_silenceDue = false;
    m_testingQuickConnect = false;
    if (m_line)
        setState(State::Idle);
}
