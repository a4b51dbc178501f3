#include "ui/board_controller.h"

#include "link/protocol.h"
#include "link/serial_line.h"
#include "ui/messages.h"
#include "ui/remembered.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

const QString PortKey = QStringLiteral("port");
const QString QuickConnectKey = QStringLiteral("quickConnect");

// What a failed connect says under its first line: the port, the system's
// reason, and the next step where there is one.
QString connectFailure(const QString &port, const QString &why, SerialLine::OpenProblem problem)
{
    using Problem = SerialLine::OpenProblem;
    if (port.trimmed().isEmpty())
        return QStringLiteral("No port is chosen: open the port list and pick the board's port.");
    // The adapter went while the line was being set (unplugged during the
    // connect's first second).
    if (why == QStringLiteral("the device is gone"))
        return port + QStringLiteral(": the device is gone. Plug the adapter in, or open the port list for the "
                                     "ports there are.");
    switch (problem) {
    case Problem::InUse:
        return why + QStringLiteral(". Close the program that has it open and connect again.");
    case Problem::NotPermitted:
        return why + QStringLiteral(". Serial ports belong to the group dialout: add yourself with "
                                    "\"sudo usermod -aG dialout $USER\", then log out and in again.");
    case Problem::NoSuchDevice:
        return why + QStringLiteral(". Plug the adapter in, or open the port list for the ports there are.");
    case Problem::None:
    case Problem::Other:
        break;
    }
    return why + u'.';
}

}  // namespace

BoardController::BoardController(const SettingsModel &model, const Controls &controls, QWidget *window)
    : QObject(window), m_model(model), m_controls(controls), m_window(window), m_session(new BoardSession(*this, this))
{
    m_session->setObjectName(QStringLiteral("boardSession"));
    connect(m_session, &BoardSession::connectFinished, this, &BoardController::onConnectFinished);
    connect(m_session, &BoardSession::lineFailed, this, &BoardController::onLineFailed);
    connect(m_session, &BoardSession::activityChanged, this, [this] { showSessionState(); });
    // Reported as an error that escaped the handler; the exchange goes on.
    connect(m_session, &BoardSession::lineNotConverted, this, [this](const QString &report) {
        if (!messageBoxOpen())
            tellErrorReport(report);
    });
    m_controls.read->setEnabled(false);
    m_controls.write->setEnabled(false);
    m_controls.writeAndVerify->setEnabled(false);
    m_controls.cancel->setEnabled(false);
}

BoardController::~BoardController()
{
    m_session->disconnect(this);
    m_session->disconnectFromBoard();
}

bool BoardController::isBusy() const
{
    return m_session->isBusy() || m_verifyPending || !m_toTell.isEmpty();
}

// ---- the port list ----------------------------------------------------------

void BoardController::refreshPortList()
{
    QComboBox *list = m_controls.portList;
    // The selection is restored by position, not by name.
    const int position = list->currentIndex();
    list->clear();
    list->addItems(m_extraPortNames);   // ahead of the system's ports, unsorted
    QStringList ports = serialPortNames();
    ports.sort(Qt::CaseInsensitive);
    list->addItems(ports);
    list->setCurrentIndex(position < list->count() ? position : -1);
}

void BoardController::restorePort()
{
    // The list as a refresh makes it, nothing selected: a port the system
    // does not list now (a port of another system, an adapter unplugged
    // since) is no guess at the board's.
    QComboBox *list = m_controls.portList;
    list->setCurrentIndex(-1);
    refreshPortList();
    const auto remembered = rememberedSettings();
    const QString port = remembered ? remembered->value(PortKey).toString() : QString();
    if (!port.isEmpty())
        list->setCurrentIndex(list->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// ---- connect and disconnect -------------------------------------------------

void BoardController::setQuickConnect(bool quick)
{
    m_session->setQuickConnect(quick);
    if (const auto remembered = rememberedSettings())
        remembered->setValue(QuickConnectKey, quick);
}

void BoardController::restoreQuickConnect()
{
    if (const auto remembered = rememberedSettings())
        m_session->setQuickConnect(remembered->value(QuickConnectKey, false).toBool());
}

void BoardController::connectOrDisconnect()
{
    // While connecting the button is off: the second click of a double
    // click does not undo the first.
    if (m_session->state() == BoardSession::State::Connecting)
        return;
    if (m_session->isConnected()) {
        // An exchange under way ends as a cancel does: a write says what the
        // board confirmed.
        if (m_session->isExchanging())
            m_session->cancel();
        showDisconnected();
        return;
    }

    // Settings from a file that no board has taken yet are not replaced
    // unasked by the board's.
    m_readAfterConnect = true;
    if (!m_unsentFile.isEmpty()) {
        const QMessageBox::StandardButton answer = ask(
            QStringLiteral("The window holds the settings of %1, which no board has taken yet.").arg(m_unsentFile),
            QStringLiteral("Connecting shows the board's settings in their place. Keep the file's settings to write "
                           "them to the board with \"Write Settings\"."),
            {{QMessageBox::Yes, QStringLiteral("Show the Board's")},
             {QMessageBox::No, QStringLiteral("Keep the File's")},
             {QMessageBox::Cancel, QStringLiteral("Cancel")}});
        if (answer == QMessageBox::Cancel)
            return;
        m_readAfterConnect = answer == QMessageBox::Yes;
    }

    m_connectingPort = m_controls.portList->currentText();
    m_session->connectToBoard(m_connectingPort);
    showSessionState();
}

void BoardController::onConnectFinished(bool opened, const QString &why, SerialLine::OpenProblem problem)
{
    const QString portName = m_connectingPort;
    if (!opened) {
        m_portStatus = portName.isEmpty() ? QString() : portName + QStringLiteral(" not connected");
        showSessionState();
        if (why.isEmpty()) {   // cancelled
            noteExchange(QStringLiteral("connect cancelled"));
            return;
        }
        tell(QStringLiteral("Verbindung konnte nicht hergestellt werden"), connectFailure(portName, why, problem),
             MessageKind::Failure);
        return;
    }
    m_connectedPort = portName;
    m_portStatus = portName + QStringLiteral(" connected");
    showSessionState();
    if (const auto remembered = rememberedSettings())
        remembered->setValue(PortKey, portName);
    if (m_readAfterConnect)
        read();
}

// Releases the port and shows the disconnected state.
void BoardController::showDisconnected()
{
    m_session->disconnectFromBoard();
    m_verifyAfterWrite = m_verifyPending = m_verifying = false;
    m_portStatus = m_connectedPort + QStringLiteral(" not connected");
    showSessionState();
}

QString BoardController::mixNote(const QString &what) const
{
    return what + QStringLiteral(": the board confirmed ") + confirmedWordsText(m_session->replyState().wordsConfirmed)
           + QStringLiteral(" and may hold a mix of its old settings and the new ones. Write them again, or read "
                            "the board to see what it holds.");
}

void BoardController::onLineFailed(const QString &why, BoardSession::State during)
{
    m_closeAfterWrite = false;
    const bool writing = during == BoardSession::State::Writing && !m_verifying;
    showDisconnected();
    noteExchange(QStringLiteral("connection lost"));
    QString detail = why == QStringLiteral("the device is gone") ? QString() : why.left(1).toUpper() + why.mid(1) + u'.';
    if (writing) {
        // Some words may be stored, the rest not.
        m_boardMixed = true;
        emit changed();
        detail = (detail.isEmpty() ? QString() : detail + u' ') + mixNote(QStringLiteral("The write ended early"));
    }
    tell(QStringLiteral("Verbindung zu ") + m_connectedPort + QStringLiteral(" unterbrochen"), detail,
         MessageKind::Failure);
}

void BoardController::cancel()
{
    if (!isBusy())
        return;
    m_closeAfterWrite = false;
    m_verifyAfterWrite = false;
    if (std::exchange(m_verifyPending, false)) {
        // The write was stored; only its read back is given up.
        showSessionState();
        noteExchange(QStringLiteral("written, not verified"));
        return;
    }
    m_session->cancel();
}

// ---- Read Settings and Write Settings ---------------------------------------

void BoardController::read()
{
    if (!m_session->isConnected() || m_session->isBusy())
        return;
    m_verifyAfterWrite = m_verifyPending = m_verifying = false;   // a read of its own
    m_session->read();
    showSessionState();
}

void BoardController::write()
{
    if (!m_session->isConnected() || m_session->isBusy())
        return;
    m_verifyAfterWrite = m_verifyPending = m_verifying = false;   // Write and Verify asks for it after
    if (const QString unsendable = m_model.unsendable(); !unsendable.isEmpty()) {
        showMessage(unsendable, {}, MessageKind::Failure);
        return;
    }
    m_sentSettings = m_model.settings();
    m_sentModel = m_model;
    m_session->write(m_sentSettings.identification, m_sentSettings.senseResistor, m_sentSettings.words);
    showSessionState();
}

void BoardController::writeAndVerify()
{
    if (!m_session->isConnected() || isBusy())
        return;
    write();
    // Read back at the end of the write's reply (nothing went out when the
    // session is not writing).
    m_verifyAfterWrite = m_session->state() == BoardSession::State::Writing;
}

bool BoardController::writeBeforeClose()
{
    m_closeAfterWrite = true;
    if (m_verifyFailed)
        writeAndVerify();
    else
        write();
    if (!isBusy())
        m_closeAfterWrite = false;
    return m_closeAfterWrite;
}

void BoardController::expectReplies(bool read)
{
    m_verifyAfterWrite = m_verifyPending = m_verifying = false;
    m_session->expectReplies(read);
}

// ---- what the replies make happen -------------------------------------------

void BoardController::stopReplies()
{
    showSessionState();
}

void BoardController::boardTook(const DriverSettings &settings, const SettingsModel &model)
{
    m_boardSettings = settings;
    m_boardModel = model;
    m_boardMixed = false;
    m_verifyFailed = false;
    m_unsentFile.clear();
}

void BoardController::exchangeEnded(LinkOutcome outcome)
{
    const BoardLink &link = m_session->replyState();
    switch (outcome) {
    case LinkOutcome::Stored:
        boardTook(m_sentSettings, m_sentModel);
        noteExchange(QStringLiteral("written"));
        if (m_verifyAfterWrite) {
            readBackSoon();
            break;
        }
        if (std::exchange(m_closeAfterWrite, false)) {
            // The close that asked for the write goes on.
            QTimer::singleShot(0, this, [this] { emit closeRequested(); });
            break;
        }
        tell(QStringLiteral("stored new driver setting"));
        break;
    case LinkOutcome::ConfirmedOther: {
        // Every word went out, but the board's count says nothing sure of
        // what it holds: a read back says, or the person is told.
        m_boardMixed = true;
        const QString count = QStringLiteral("the board confirmed %1 commands where %2 words were sent")
                                  .arg(link.wordsConfirmed)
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
                            "ones. Use Board > Write and Verify to see what it holds."),
             MessageKind::Failure);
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
                            "ones. Read the board to see what it holds."),
             MessageKind::Failure);
        break;
    case LinkOutcome::BoardNotFound:
        m_closeAfterWrite = false;
        m_verifyAfterWrite = false;
        // The port is open; nothing on it answered.
        m_portStatus = m_connectedPort + QStringLiteral(" open, no board");
        noteExchange(QStringLiteral("no answer"));
        tell(QStringLiteral("Board not found"), verifyNote(), MessageKind::Failure);
        break;
    case LinkOutcome::UnannouncedOk:
        m_closeAfterWrite = false;
        m_verifyAfterWrite = false;
        noteExchange(QStringLiteral("not confirmed"));
        tell(QStringLiteral("OK empfangen, aber String leer oder unbekannt"), verifyNote(), MessageKind::Failure);
        break;
    case LinkOutcome::Cancelled:
    case LinkOutcome::CutShort: {
        m_closeAfterWrite = false;
        m_verifyAfterWrite = false;
        const bool cancelled = outcome == LinkOutcome::Cancelled;
        if (link.readRequested || m_session->lastExchange() == BoardSession::State::Reading) {
            if (cancelled) {
                m_verifying = false;
                noteExchange(QStringLiteral("read cancelled"));
                break;
            }
            noteExchange(QStringLiteral("incomplete read"));
            tell(QStringLiteral("Incomplete read: the board stopped answering, with %1; the window keeps its "
                                "settings")
                     .arg(cutShortReadText(link)),
                 verifyNote(), MessageKind::Failure);
            break;
        }
        // Some words are stored, the rest not: what the board holds is
        // known again only once it is read or written whole.
        m_boardMixed = true;
        noteExchange(cancelled ? QStringLiteral("write cancelled") : QStringLiteral("write incomplete"));
        tell((cancelled ? QStringLiteral("Write cancelled: the board confirmed %1")
                        : QStringLiteral("Write incomplete: the board confirmed %1 and then stopped answering"))
                 .arg(confirmedWordsText(link.wordsConfirmed)),
             QStringLiteral("The board may hold a mix of its old settings and the new ones. Write them "
                            "again, or read the board to see what it holds."),
             MessageKind::Failure);
        break;
    }
    }
    showSessionState();
}

bool BoardController::announceBoard(const QByteArray &identification)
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
void BoardController::readCompleted(const BoardRead &read)
{
    if (std::exchange(m_verifying, false)) {
        verifyCompleted(read);
        return;
    }
    emit boardRead(read);
    boardTook(m_model.settings(), m_model);
    m_portStatus = m_connectedPort + QStringLiteral(" connected");
    noteExchange(QStringLiteral("read"));
    // Said once, after the read: what the window shows in the place of
    // values it cannot show as the board sent them.
    if (const QStringList shown = m_model.shownInPlace(); !shown.isEmpty())
        tell(QStringLiteral("The board holds values the window cannot show as they are:\n") + shown.join(u'\n'));
}

void BoardController::readIncomplete(const QString &missing)
{
    noteExchange(QStringLiteral("incomplete read"));
    tell(QStringLiteral("Incomplete read: the board sent %1; the window keeps its settings").arg(missing), verifyNote(),
         MessageKind::Failure);
}

// ---- Write and Verify's read back -------------------------------------------

void BoardController::readBackSoon()
{
    // Once this reply's handling is over; busy until then.
    m_verifyAfterWrite = false;
    m_verifyPending = true;
    showSessionState();
    QTimer::singleShot(0, this, [this] { verifyWrite(); });
}

void BoardController::verifyWrite()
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

// The second paragraph of a read's failure while it reads back a write
// (and the end of that read back), else an empty text.
QString BoardController::verifyNote()
{
    return std::exchange(m_verifying, false)
               ? QStringLiteral("The board confirmed every word of the write; reading them back to verify them failed.")
               : QString();
}

void BoardController::verifyCompleted(const BoardRead &read)
{
    const DriverSettings held{read.identification, read.senseResistor, read.words, std::nullopt};
    const QStringList differences = differencesOnBoard(held, m_sentSettings);
    if (differences.isEmpty()) {
        boardTook(m_sentSettings, m_sentModel);
        noteExchange(QStringLiteral("written and verified"));
        if (std::exchange(m_closeAfterWrite, false)) {
            QTimer::singleShot(0, this, [this] { emit closeRequested(); });
            return;
        }
        tell(QStringLiteral("stored new driver setting"), QStringLiteral("Verified: the board holds everything written."));
        return;
    }
    // The window keeps what was written; what the board holds is what the
    // status bar and "Revert to the Board's Settings" go by.
    SettingsModel board = m_model;
    board.setIdentification(read.identification);
    board.setSenseResistor(read.senseResistor);
    board.applyRead(read.words);
    boardTook(board.settings(), board);
    m_verifyFailed = true;
    m_closeAfterWrite = false;
    noteExchange(QStringLiteral("verify failed"));
    tell(QStringLiteral("Verify failed: the board does not hold what was written"), differences.join(u'\n'),
         MessageKind::Failure);
}

// ---- what the window shows of it --------------------------------------------

void BoardController::noteExchange(const QString &what)
{
    m_exchangeStatus = what + u' ' + QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    emit changed();
}

void BoardController::showSessionState()
{
    const bool connected = m_session->isConnected();
    const bool busy = isBusy();
    const bool connecting = m_session->state() == BoardSession::State::Connecting;
    m_controls.portList->setEnabled(m_session->state() == BoardSession::State::Disconnected);
    m_controls.connectButton->setText(connected ? QStringLiteral("Trennen") : QStringLiteral("Verbinden"));
    m_controls.connect->setText(connected ? QStringLiteral("&Disconnect") : QStringLiteral("&Connect"));
    // Disconnecting ends an exchange under way; a connect under way is
    // cancelled (Escape), not undone by a second click.
    m_controls.connect->setEnabled(!connecting);
    m_controls.read->setEnabled(connected && !busy);
    m_controls.write->setEnabled(connected && !busy);
    m_controls.writeAndVerify->setEnabled(connected && !busy);
    m_controls.cancel->setEnabled(busy);
    if (busy)
        m_window->setCursor(Qt::BusyCursor);
    else
        m_window->unsetCursor();
    // While busy the panel of the last exchange says what the session waits
    // for; the exchange's end says how it went.
    const QString activity = m_session->activity();
    if (!activity.isEmpty())
        m_exchangeStatus = activity;
    else if (m_exchangeStatus == m_shownActivity)
        m_exchangeStatus.clear();
    m_shownActivity = activity;
    emit changed();
}

void BoardController::tellErrorReport(const QString &report)
{
    tell(report, {}, MessageKind::Notice, true);
}

void BoardController::tell(const QString &text, const QString &detail, MessageKind kind, bool errorReport)
{
    // Shown from the event loop, once the session's handler has returned:
    // the box's own loop then runs where the line goes on being served as
    // everywhere else. The messages follow each other in order, one box at
    // a time; an error report while one is open or waiting is dropped.
    // Until a message is shown the window counts as busy, so that what it
    // is about to say is said before the next exchange begins.
    if (hasMessageSink()) {   // no box: a harness takes the text at once
        showTold({text, detail, kind, errorReport});
        return;
    }
    if (errorReport) {
        if (messageBoxOpen())
            return;
        for (const Told &told : std::as_const(m_toTell))
            if (told.errorReport)
                return;
    }
    m_toTell.append({text, detail, kind, errorReport});
    if (m_toTell.size() == 1)
        QTimer::singleShot(0, this, [this] { tellNext(); });
}

void BoardController::showTold(const Told &told)
{
    if (told.errorReport)
        showErrorReport(told.text);
    else
        showMessage(told.text, told.detail, told.kind);
}

void BoardController::tellNext()
{
    if (m_toTell.isEmpty())
        return;
    if (messageBoxOpen()) {   // another box first (a question, a box of the window's own)
        QTimer::singleShot(20, this, [this] { tellNext(); });
        return;
    }
    showTold(m_toTell.takeFirst());
    showSessionState();
    if (!m_toTell.isEmpty())
        QTimer::singleShot(0, this, [this] { tellNext(); });
}
