// Reply handling: one reply line per timer tick, driving the exchange, and
// what the exchange makes happen in the window: a completed read applied to
// the settings model, which the controls then show.

#include "link/board_session.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "ui/settings_window.h"
#include "ui/messages.h"
#include "settings/regional.h"

#include <QTimer>

#include <utility>

bool SettingsWindow::handleReplyLine(const QByteArray &line)
{
    return m_session->handleLine(line);
}

void SettingsWindow::expectReplies(bool read)
{
    m_session->expectReplies(read);
}

void SettingsWindow::stopReplies()
{
    showSessionState();
}

void SettingsWindow::exchangeEnded(LinkOutcome outcome)
{
    switch (outcome) {
    case LinkOutcome::Stored:
        m_boardSettings = m_sentSettings;
        m_boardModel = m_sentModel;
        m_boardMixed = false;
        m_verifyFailed = false;
        m_fromFile = false;
        noteExchange(QStringLiteral("written"));
        if (m_verifyAfterWrite) {
            readBackSoon();
            break;
        }
        if (std::exchange(m_closeAfterWrite, false)) {
            // The close that asked for the write goes on.
            QTimer::singleShot(0, this, [this] { close(); });
            break;
        }
        tell(QStringLiteral("stored new driver setting"));
        break;
    case LinkOutcome::ConfirmedOther: {
        // Every word went out, but the board's count says nothing sure of
        // what it holds: a read back says, or the person is told.
        m_boardMixed = true;
        const QString count = QStringLiteral("the board confirmed %1 commands where %2 words were sent")
                                  .arg(link().wordsConfirmed)
                                  .arg(WordCount);
        if (m_verifyAfterWrite) {
            noteExchange(QStringLiteral("write unclear"));
            readBackSoon();
            break;
        }
        m_closeAfterWrite = false;
        noteExchange(QStringLiteral("write unclear"));
        tell(QStringLiteral("Write unclear: ") + count,
                    QStringLiteral("Every word went out, but the board may hold a mix of its old settings and the new "
                                   "ones. Use Board > Write and Verify to see what it holds."));
        break;
    }
    case LinkOutcome::NotConfirmed:
        m_closeAfterWrite = false;
        m_verifyAfterWrite = false;
        // The commands went out: the board may have taken some or all.
        m_boardMixed = true;
        m_portStatus = m_connectedPort + QStringLiteral(" open, no board");
        noteExchange(QStringLiteral("write not confirmed"));
        tell(QStringLiteral("Write not confirmed: every command went out and the board confirmed none"),
                    QStringLiteral("The board may hold the new settings, or a mix of its old settings and the new "
                                   "ones. Read the board to see what it holds."));
        break;
    case LinkOutcome::BoardNotFound:
        m_closeAfterWrite = false;
        m_verifyAfterWrite = false;
        // The port is open; nothing on it answered.
        m_portStatus = m_connectedPort + QStringLiteral(" open, no board");
        noteExchange(QStringLiteral("no answer"));
        tell(QStringLiteral("Board not found"), verifyNote());
        break;
    case LinkOutcome::UnannouncedOk:
        m_closeAfterWrite = false;
        m_verifyAfterWrite = false;
        noteExchange(QStringLiteral("not confirmed"));
        tell(QStringLiteral("OK empfangen, aber String leer oder unbekannt"), verifyNote());
        break;
    case LinkOutcome::Cancelled:
    case LinkOutcome::CutShort: {
        m_closeAfterWrite = false;
        m_verifyAfterWrite = false;
        const bool cancelled = outcome == LinkOutcome::Cancelled;
        if (link().readRequested || m_session->lastExchange() == BoardSession::State::Reading) {
            if (cancelled) {
                m_verifying = false;
                noteExchange(QStringLiteral("read cancelled"));
                break;
            }
            noteExchange(QStringLiteral("incomplete read"));
            tell(QStringLiteral("Incomplete read: the board stopped answering, with %1; the window keeps its "
                                       "settings")
                            .arg(cutShortReadText(link())),
                        verifyNote());
            break;
        }
        // Some words are stored, the rest not: what the board holds is
        // known again only once it is read or written whole.
        m_boardMixed = true;
        noteExchange(cancelled ? QStringLiteral("write cancelled") : QStringLiteral("write incomplete"));
        tell((cancelled ? QStringLiteral("Write cancelled: the board confirmed %1")
                               : QStringLiteral("Write incomplete: the board confirmed %1 and then stopped answering"))
                        .arg(confirmedWordsText(link().wordsConfirmed)),
                    QStringLiteral("The board may hold a mix of its old settings and the new ones. Write them "
                                   "again, or read the board to see what it holds."));
        break;
    }
    }
    showSessionState();
}

bool SettingsWindow::announceBoard(const QByteArray &identification)
{
    // One box at a time: while one is open (this announcement among them),
    // a further identification line announces nothing.
    if (messageBoxOpen() || !m_toTell.isEmpty())
        return false;
    tell(QStringLiteral("BOARD  ") + identificationText(identification) + QStringLiteral("  found"));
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
    beginStep(m_session, QStringLiteral("Read Settings"));
    m_model.setIdentification(read.identification);
    m_model.setSenseResistor(read.senseResistor);
    m_model.applyRead(read.words);
    endStep();
    m_boardSettings = m_model.settings();
    m_boardModel = m_model;
    m_boardMixed = false;
    m_verifyFailed = false;
    m_fromFile = false;
    m_portStatus = m_connectedPort + QStringLiteral(" connected");
    noteExchange(QStringLiteral("read"));
    showModel();
    boardIdEdit->setCursorPosition(0);   // shown from its start, as a line edit shows text the program sets
    // Said once, after the read: what the window shows in the place of
    // values it cannot show as the board sent them.
    if (const QStringList shown = m_model.shownInPlace(); !shown.isEmpty())
        tell(QStringLiteral("The board holds values the window cannot show as they are:\n") + shown.join(u'\n'));
}

void SettingsWindow::readIncomplete(const QString &missing)
{
    noteExchange(QStringLiteral("incomplete read"));
    tell(QStringLiteral("Incomplete read: the board sent %1; the window keeps its settings").arg(missing),
                verifyNote());
}

// ---- Write and Verify -------------------------------------------------------

void SettingsWindow::writeAndVerify()
{
    if (!m_session->isConnected() || isBusy())
        return;
    onWriteClicked();
    // Read back at the end of the write's reply (nothing went out when the
    // session is not writing).
    m_verifyAfterWrite = m_session->state() == BoardSession::State::Writing;
}

void SettingsWindow::readBackSoon()
{
    // Once this reply's handling is over; busy until then.
    m_verifyAfterWrite = false;
    m_verifyPending = true;
    showSessionState();
    QTimer::singleShot(0, this, [this] { verifyWrite(); });
}

void SettingsWindow::verifyWrite()
{
    m_verifyPending = false;
    if (!m_session->isConnected() || m_session->isBusy()) {
        showSessionState();
        return;
    }
    m_verifying = true;
    m_session->read();
    showSessionState();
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
        m_boardSettings = m_sentSettings;
        m_boardModel = m_sentModel;
        m_boardMixed = false;
        m_verifyFailed = false;
        m_fromFile = false;
        noteExchange(QStringLiteral("written and verified"));
        if (std::exchange(m_closeAfterWrite, false)) {
            QTimer::singleShot(0, this, [this] { close(); });
            return;
        }
        tell(QStringLiteral("stored new driver setting"),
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
    m_boardMixed = false;
    m_verifyFailed = true;
    m_closeAfterWrite = false;
    noteExchange(QStringLiteral("verify failed"));
    tell(QStringLiteral("Verify failed: the board does not hold what was written"),
                differences.join(u'\n'));
}

void SettingsWindow::applyRead()
{
    beginStep(m_session, QStringLiteral("Read Settings"));
    m_model.applyRead(link().stagedWords);
    endStep();
    showModel();
}

void SettingsWindow::setIdentification(const QByteArray &bytes)
{
    m_model.setIdentification(bytes);
    showModel();
    boardIdEdit->setCursorPosition(0);   // shown from its start, as a line edit shows text the program sets
}
