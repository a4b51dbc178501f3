// Reply handling: one reply line per timer tick, driving the exchange, and
// what the exchange makes happen in the window: a completed read applied to
// the settings model, which the controls then show.

#include "link/exchange.h"
#include "link/protocol.h"
#include "ui/settings_window.h"
#include "ui/messages.h"
#include "settings/regional.h"

#include <QTimer>

#include <utility>

void SettingsWindow::onReplyTimerTick()
{
    QString report;
    switch (replyTick(m_link, *this, &report)) {
    case TickResult::Lost:
        portLost();
        break;
    case TickResult::NotConverted:
        // Reported as an error that escaped the handler; the timer runs on.
        showErrorReport(report);
        break;
    default:
        break;
    }
}

bool SettingsWindow::handleReplyLine(const QByteArray &line)
{
    return ::handleReplyLine(m_link, line, *this);
}

void SettingsWindow::stopReplies()
{
    replyTimer->stop();
    unsetCursor();
}

void SettingsWindow::exchangeEnded(LinkOutcome outcome)
{
    switch (outcome) {
    case LinkOutcome::Stored:
        m_boardSettings = m_sentSettings;
        m_boardModel = m_sentModel;
        m_fromFile = false;
        noteExchange(QStringLiteral("written"));
        if (std::exchange(m_closeAfterWrite, false)) {
            // The close that asked for the write goes on.
            QTimer::singleShot(0, this, [this] { close(); });
            break;
        }
        showMessage(QStringLiteral("stored new driver setting"));
        break;
    case LinkOutcome::BoardNotFound:
        m_closeAfterWrite = false;
        // The port is open; nothing on it answered.
        m_portStatus = m_connectedPort + QStringLiteral(" open, no board");
        noteExchange(QStringLiteral("no answer"));
        showMessage(QStringLiteral("Board not found"));
        break;
    case LinkOutcome::UnannouncedOk:
        m_closeAfterWrite = false;
        noteExchange(QStringLiteral("not confirmed"));
        showMessage(QStringLiteral("OK empfangen, aber String leer oder unbekannt"));
        break;
    }
}

bool SettingsWindow::announceBoard(const QByteArray &identification)
{
    // One box at a time: while one is open (this announcement among them),
    // a further identification line announces nothing.
    if (messageBoxOpen())
        return false;
    showMessage(QStringLiteral("BOARD  ") + identificationText(identification) + QStringLiteral("  found"));
    return true;
}

// A read is one step: the whole read, held back by the link until it is
// complete, goes to the model at once.

void SettingsWindow::readCompleted(const BoardRead &read)
{
    beginStep(replyTimer, QStringLiteral("Read Settings"));
    m_model.setIdentification(read.identification);
    m_model.setSenseResistor(read.senseResistor);
    m_model.applyRead(read.words);
    endStep();
    m_boardSettings = m_model.settings();
    m_boardModel = m_model;
    m_fromFile = false;
    m_portStatus = m_connectedPort + QStringLiteral(" connected");
    noteExchange(QStringLiteral("read"));
    showModel();
    boardIdEdit->setCursorPosition(0);   // shown from its start, as a line edit shows text the program sets
    // Said once, after the read: what the window shows in the place of
    // values it cannot show as the board sent them.
    if (const QStringList shown = m_model.shownInPlace(); !shown.isEmpty())
        showMessage(QStringLiteral("The board holds values the window cannot show as they are:\n") + shown.join(u'\n'));
}

void SettingsWindow::readIncomplete(const QString &missing)
{
    noteExchange(QStringLiteral("incomplete read"));
    showMessage(QStringLiteral("Incomplete read: the board sent %1; the window keeps its settings").arg(missing));
}

void SettingsWindow::applyRead()
{
    beginStep(replyTimer, QStringLiteral("Read Settings"));
    m_model.applyRead(m_link.stagedWords);
    endStep();
    showModel();
}

void SettingsWindow::setIdentification(const QByteArray &bytes)
{
    m_model.setIdentification(bytes);
    showModel();
    boardIdEdit->setCursorPosition(0);   // shown from its start, as a line edit shows text the program sets
}
