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
        m_boardMixed = false;
        m_fromFile = false;
        noteExchange(QStringLiteral("written"));
        if (std::exchange(m_closeAfterWrite, false)) {
            // The close that asked for the write goes on.
            m_verifyAfterWrite = false;
            QTimer::singleShot(0, this, [this] { close(); });
            break;
        }
        if (std::exchange(m_verifyAfterWrite, false)) {
            // Read back once this reply's tick is over.
            QTimer::singleShot(0, this, [this] { verifyWrite(); });
            break;
        }
        showMessage(QStringLiteral("stored new driver setting"));
        break;
    case LinkOutcome::BoardNotFound:
        m_closeAfterWrite = false;
        m_verifyAfterWrite = false;
        // The port is open; nothing on it answered.
        m_portStatus = m_connectedPort + QStringLiteral(" open, no board");
        noteExchange(QStringLiteral("no answer"));
        showMessage(QStringLiteral("Board not found"), verifyNote());
        break;
    case LinkOutcome::UnannouncedOk:
        m_closeAfterWrite = false;
        m_verifyAfterWrite = false;
        noteExchange(QStringLiteral("not confirmed"));
        showMessage(QStringLiteral("OK empfangen, aber String leer oder unbekannt"), verifyNote());
        break;
    case LinkOutcome::CutShort:
        m_closeAfterWrite = false;
        m_verifyAfterWrite = false;
        if (m_link.readRequested) {
            noteExchange(QStringLiteral("incomplete read"));
            showMessage(QStringLiteral("Incomplete read: the board stopped answering, with %1; the window keeps its "
                                       "settings")
                            .arg(missingFromRead(m_link)),
                        verifyNote());
            break;
        }
        // Some words are stored, the rest not: what the board holds is
        // known again only once it is read or written whole.
        m_boardMixed = true;
        noteExchange(QStringLiteral("write incomplete"));
        showMessage(QStringLiteral("Write incomplete: the board confirmed %1 and then stopped answering")
                        .arg(confirmedWordsText(m_link.wordsConfirmed)),
                    QStringLiteral("The board may hold a mix of its old settings and the new ones. Write them "
                                   "again, or read the board to see what it holds."));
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
    if (std::exchange(m_verifying, false)) {
        verifyCompleted(read);
        return;
    }
    beginStep(replyTimer, QStringLiteral("Read Settings"));
    m_model.setIdentification(read.identification);
    m_model.setSenseResistor(read.senseResistor);
    m_model.applyRead(read.words);
    endStep();
    m_boardSettings = m_model.settings();
    m_boardModel = m_model;
    m_boardMixed = false;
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
    showMessage(QStringLiteral("Incomplete read: the board sent %1; the window keeps its settings").arg(missing),
                verifyNote());
}

// ---- Write and Verify -------------------------------------------------------

void SettingsWindow::writeAndVerify()
{
    onWriteClicked();
    // Read back at the end of the write's reply (nothing went out when the
    // timer does not run).
    m_verifyAfterWrite = replyTimer->isActive();
}

void SettingsWindow::verifyWrite()
{
    if (!m_link.connected || !startExchangeOrLose())
        return;
    m_verifying = true;
    sendReadRequest(m_link);
}

QString SettingsWindow::verifyNote()
{
    return std::exchange(m_verifying, false)
               ? QStringLiteral("The board confirmed every word of the write; reading them back to verify them failed.")
               : QString();
}

void SettingsWindow::verifyCompleted(const BoardRead &read)
{
    const DriverSettings held{read.identification, read.senseResistor, read.words, std::nullopt};
    const QStringList differences = differencesOnBoard(held, m_sentSettings);
    if (differences.isEmpty()) {
        noteExchange(QStringLiteral("written and verified"));
        showMessage(QStringLiteral("stored new driver setting"),
                    QStringLiteral("Verified: the board holds everything written."));
        return;
    }
    // The window keeps what was written; what the board holds is what the
    // status bar and "Revert to the Board's Settings" go by.
    SettingsModel board = m_model;
    board.setIdentification(read.identification);
    board.setSenseResistor(read.senseResistor);
    board.applyRead(read.words);
    m_boardModel = board;
    m_boardSettings = board.settings();
    noteExchange(QStringLiteral("verify failed"));
    showMessage(QStringLiteral("Verify failed: the board does not hold what was written"),
                differences.join(u'\n'));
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
