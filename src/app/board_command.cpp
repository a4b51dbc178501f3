#include "app/board_command.h"

#include "app/board_batch.h"
#include "app/program_system.h"
#include "app/start_extras.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "register/tmc_fields.h"
#include "register/tmc_register.h"
#include "settings/chopper_tuning.h"
#include "settings/regional.h"
#include "settings/setting_edits.h"
#include "settings/settings_file.h"
#include "settings/settings_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <csignal>
#include <optional>

namespace {

// An exchange that has not ended this long after its request has met a
// device that never completes a reply (a flood, a stream without line
// ends): a read or a write of a board that answers takes about a second,
// the time-out of a silent one included.
constexpr int ExchangeDeadlineSeconds = 5;

// SIGINT, SIGTERM or SIGHUP while a command runs: the number of the signal.
volatile std::sig_atomic_t g_signal = 0;

// How many signals came; a second during a write does not wait for its
// confirmations.
volatile std::sig_atomic_t g_signalCount = 0;

extern "C" void noteSignal(int signal)
{
    g_signal = signal;
    g_signalCount = g_signalCount + 1;
}

// Ctrl+C, a termination and a hang-up (the terminal closed) end the
// command where it stands, all three alike: the port is released, the user
// told what the board holds, the exit code 128 + signal (InterruptsNoted).

// The decoded fields, a line each, each after `prefix` (an empty line
// after the prefix without its blank).
bool printDescription(const DriverSettings &settings, const QString &prefix, QString *problem)
{
    QString text;
    for (const QString &line : describeSettings(settings))
        text += (line.isEmpty() ? prefix.trimmed() : prefix + line) + u'\n';
    return printBytes(stdout, text.toUtf8(), problem);
}

// What a write that did not complete leaves on the board.
QString confirmed(int words)
{
    return QStringLiteral("the board confirmed ") + confirmedWordsText(words)
           + QStringLiteral(" and may hold a mix of the new and its old settings");
}

// The --set edits, in the order given, as the user makes them in the
// window; what the rules made of them goes to standard error, and what
// they changed beyond the fields named, with the currents a write gives.
bool applyEdits(SettingsModel &model, const QStringList &assignments, const QString &prefix, QString *problem)
{
    for (const QString &assignment : assignments) {
        QString change;
        const SettingsModel before = model;
        const std::optional<SettingEdit> edit = readSettingEdit(assignment, problem);
        if (!edit || !applySettingEdit(model, *edit, problem, &change))
            return false;
        QStringList lines = change.split(u'\n', Qt::SkipEmptyParts);
        const QStringList named = settingsNamedBy(*edit);   // the edit's own name first
        lines += changesBeyond(before, model, named, named.constFirst());
        for (const QString &line : std::as_const(lines))
            reportFailure(prefix + line, 0);
    }
    return true;
}

// The --motor tuning, after the edits: each setting chosen and why on
// standard error, as the edits' lines; a motor beyond the chip's hysteresis
// says so too.
bool applyMotor(SettingsModel &model, const QString &motor, const QString &prefix, QString *problem)
{
    if (motor.isEmpty())
        return true;
    const std::optional<MotorSetup> setup = readMotorText(motor, problem);
    if (!setup)
        return false;
    const std::optional<ChopperTuning> tuning = proposeTuning(model, setup->motor, setup->options, problem);
    if (!tuning) {
        *problem = QStringLiteral("--motor: ") + *problem;
        return false;
    }
    const SettingsModel before = model;
    model.applyTuning(*tuning);
    for (const QString &reason : tuning->reasons())
        reportFailure(prefix + QStringLiteral("motor: ") + reason, 0);
    if (!tuning->warning().isEmpty())
        reportFailure(prefix + QStringLiteral("motor: ") + tuning->warning(), 0);
    for (const QString &line : changesBeyond(before, model, tunedSettingNames(), QStringLiteral("motor")))
        reportFailure(prefix + QStringLiteral("motor: ") + line, 0);
    return true;
}

// Why settings read from a board cannot be saved or printed as a file that
// --write takes (an identification with a NUL, CR or LF, which no command
// line carries), naming the value; an empty text when they can.
QString unsavable(const DriverSettings &settings)
{
    QString problem;
    if (parseSettingsText(settingsFileText(settings), QString(), &problem))
        return {};
    // "<file>: line <n>: <reason>": the reason names the value.
    return problem.section(QStringLiteral(": "), 2) + QStringLiteral("; a write could not send it back, so nothing was "
                                                                      "saved or printed");
}

// What the model's rules changed of a file's settings, a line each on
// standard error, after the file's name as messages show it.
void reportChanges(const QString &prefix, const QString &shownFile, const QStringList &changes)
{
    for (const QString &change : changes)
        reportFailure(prefix + shownFile + QStringLiteral(": ") + change, 0);
}

BoardOutcome::Words wordsOf(const std::array<int32_t, WordCount> &words)
{
    return words;
}

// What the window marks in the settings about to be written, a line each
// on standard error: they are written all the same, as the window writes
// them, but a script's user sees no window.
void warnAboutWrite(const QString &shownPort, const DriverSettings &settings)
{
    const auto warn = [&](const QString &text) { reportFailure(shownPort + QStringLiteral(": warning: ") + text, 0); };
    if ((settings.words[0] & ToffBits) == 0)
        warn(QStringLiteral("off time (toff) 0: the driver is disabled, all bridges off"));
    if (settings.identification.isEmpty())
        warn(QStringLiteral("the identification is empty"));
    if (const int mres = settings.words[3] & MresBits; mres > 8)
        warn(QStringLiteral("resolution field (mres) %1 selects no resolution").arg(mres));
    if (settings.words[2] & TstBits)
        warn(QStringLiteral("test mode (tst) on: the driver does not step"));
    if (settings.words[2] & SdoffBits)
        warn(QStringLiteral("step interface (sdoff) off: SPI mode, the step and direction inputs are ignored"));
}

}  // namespace

BoardCommand::BoardCommand(const CommandLineOptions &options, QObject *parent)
    : QObject(parent), m_options(options)
{
    m_shownPort = shownFileName(options.ports.value(0));
    m_ownSession = std::make_unique<BoardSession>(static_cast<LinkEvents &>(*this));
    m_session = m_ownSession.get();
}

BoardCommand::BoardCommand(const CommandLineOptions &options, BoardSession &session, QObject *parent)
    : QObject(parent), m_options(options), m_session(&session), m_keepConnected(true),
      m_formerEvents(&session.events())
{
    m_shownPort = shownFileName(session.portName());
    session.setEvents(*this);
}

BoardCommand::~BoardCommand()
{
    if (m_session)
        m_session->disconnect(this);
    if (m_formerEvents)
        m_session->setEvents(*m_formerEvents);
    m_ownSession.reset();
    m_extras.reset();
}

bool BoardCommand::interrupted() const
{
    return g_signalCount != m_signalsBefore;
}

int BoardCommand::failureCode() const
{
    return interrupted() && g_signal != 0 ? 128 + g_signal : 1;
}

QString BoardCommand::linePrefix() const
{
    return m_portInEveryLine ? m_shownPort + QStringLiteral(": ") : QString();
}

bool BoardCommand::printLine(const QByteArray &text, QString *problem)
{
    return m_quietOutput || printBytes(stdout, text, problem);
}

void BoardCommand::start()
{
    readRegionalSettings();
    m_clock.start();
    m_signalsBefore = g_signalCount;
    QString problem;
    const QString prefix = linePrefix();

    // A settings file to print or write is read before any port is opened:
    // a bad file, or an edit its settings do not allow, sends nothing. A
    // folder's file is chosen once the board is read.
    m_folder = namesFolder(m_options.readFile) || namesFolder(m_options.writeFile);
    const QString file = m_options.dump ? m_options.file : m_folder ? QString() : m_options.writeFile;
    m_fromFile = !file.isEmpty();
    if (m_fromFile) {
        // "-": the file on standard input, as a pipe brings it.
        const bool fromInput = file == QStringLiteral("-");
        const std::optional<DriverSettings> settings = fromInput ? readSettingsInput(&problem)
                                                                 : readSettingsFile(file, &problem);
        if (!settings)
            return finish(problem, failureCode());
        const QString shownFile = fromInput ? QLatin1String(StandardInputName) : shownFileName(file);
        reportChanges(prefix, shownFile, m_model.openSettings(*settings));
        reportChanges(prefix, shownFile, m_model.shownInPlace(false));
        if (!applyEdits(m_model, m_options.sets, prefix, &problem)
            || !applyMotor(m_model, m_options.motor, prefix, &problem))
            return finish(problem + QStringLiteral("; nothing was sent"), 2);
    }
    if (m_options.dump && m_fromFile) {
        const bool printed = printDescription(m_model.settings(), prefix, &problem);
        m_doneMessage = QStringLiteral("printed");
        return finish(printed ? QString() : problem, printed ? 0 : 1);
    }

    // A file that cannot be saved is found before the board is read.
    m_toStandardOutput = m_options.readFile == QStringLiteral("-");
    if (!m_options.readFile.isEmpty() && !m_toStandardOutput && !m_folder
        && !checkSaveTarget(m_options.readFile, &problem))
        return finish(problem, 1);

    // The built-in board, when asked for, serves as long as the command runs.
    m_extras = std::make_unique<StartExtras>();
    if (!prepareStartExtras(m_options, *m_extras, problem))
        return finish(problem, 1);
    const QString port = m_keepConnected ? m_session->portName() : m_extras->portNames.value(0);
    m_shownPort = shownFileName(port);
    // Without a file to write, the board's settings are read first: saved
    // or printed, or changed by the edits and written back.
    m_write = m_fromFile || (m_options.readFile.isEmpty() && !m_options.dump);
    m_outcome.verified.reset();

    connect(m_session, &BoardSession::connectFinished, this, &BoardCommand::onConnectFinished);
    connect(m_session, &BoardSession::lineFailed, this, [this](const QString &why) { onLineFailed(why); });
    connect(m_session, &BoardSession::lineNotConverted, this, [this](const QString &report) {
        // The command ends at the first reply it cannot take.
        if (m_finished)
            return;
        finish(writeProblem(QStringLiteral("a reply that cannot be converted: ") + report), 1);
        m_session->cancel();
    });
    connect(m_session, &BoardSession::wordConfirmed, this, [this] {
        if (m_stopLimit.isActive())
            m_stopLimit.start();
    });
    // The waits a quick connect gives a board that did not answer are the
    // connect's, not the exchange's: the deadline stands meanwhile.
    connect(m_session, &BoardSession::stateChanged, this, [this](BoardSession::State state) {
        if (m_finished || (m_step != Step::Reading && m_step != Step::Writing && m_step != Step::Verifying))
            return;
        if (state == BoardSession::State::Connecting)
            m_deadline.stop();
        else if ((state == BoardSession::State::Reading || state == BoardSession::State::Writing)
                 && !m_deadline.isActive())
            m_deadline.start();
    });
    // Ctrl+C, a termination and a hang-up (the terminal closed) end the
    // command where it stands, all three alike, noticed within the poll.
    m_signalPoll.setInterval(20);
    connect(&m_signalPoll, &QTimer::timeout, this, &BoardCommand::onSignalPoll);
    m_signalPoll.start();
    // An exchange that has not ended this long after its request has met a
    // device that never completes a reply (a flood, a stream without line
    // ends): a read or a write of a board that answers takes about a
    // second, the time-out of a silent one included.
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(ExchangeDeadlineSeconds * 1000);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_finished)
            return;
        const QString late = QStringLiteral("no complete reply within %1 s").arg(ExchangeDeadlineSeconds);
        finish(m_step == Step::Writing     ? writeProblem(late)
               : m_step == Step::Verifying ? QStringLiteral("verify: ") + late
                                           : late,
               1);
        m_session->cancel();
    });
    m_stopLimit.setSingleShot(true);
    m_stopLimit.setInterval(ReplyTimeoutMs);
    connect(&m_stopLimit, &QTimer::timeout, this, [this] { m_session->cancel(); });

    if (m_keepConnected) {
        connected();
        return;
    }
    m_step = Step::Connecting;
    m_session->setQuickConnect(m_options.quick);
    m_session->connectToBoard(port);
}

void BoardCommand::onConnectFinished(bool opened, const QString &why, SerialLine::OpenProblem)
{
    if (m_step != Step::Connecting || m_finished)
        return;
    if (!opened) {
        if (why.isEmpty())
            return finish(QStringLiteral("interrupted; nothing was sent"), failureCode(), true);
        return finish(QStringLiteral("cannot open the port: ") + why, 1);
    }
    connected();
}

void BoardCommand::connected()
{
    if (interrupted())
        return finish(QStringLiteral("interrupted; nothing was sent"), failureCode(), true);
    // After a quick connect the board is read first: the read tells
    // whether it is ready (BoardSession::connectToBoard), and what it held.
    if (m_fromFile && !m_options.quick)
        startWrite();
    else
        startRead(Step::Reading);
}

void BoardCommand::startRead(Step step)
{
    m_step = step;
    m_deadline.start();
    m_session->read();
}

void BoardCommand::readCompleted(const BoardRead &read)
{
    m_deadline.stop();
    if (m_step == Step::Verifying)
        return verified(read);
    m_before = read;
    m_outcome.identification = read.identification;
    m_outcome.wordsBefore = wordsOf(read.words);
    // What is written is a file's: the read only tells what the board held.
    if (!m_fromFile && !(m_folder && m_write)) {
        m_model.setIdentification(read.identification);
        m_model.setSenseResistor(read.senseResistor);
        m_model.applyRead(read.words);
        for (const QString &line : m_model.shownInPlace(false))
            reportFailure(m_shownPort + QStringLiteral(": ") + line, 0);
    }
    // Once this reply's handling is over.
    QTimer::singleShot(0, this, &BoardCommand::afterRead);
}

void BoardCommand::readIncomplete(const QString &missing)
{
    m_deadline.stop();
    if (m_step == Step::Verifying)
        return finish(QStringLiteral("verify: incomplete read: the board sent %1").arg(missing), 1);
    finish(QStringLiteral("incomplete read: the board sent %1; nothing was sent or saved").arg(missing), 1);
}

void BoardCommand::afterRead()
{
    if (m_finished)
        return;
    // The file's settings, edited, wait; the read told what the board held.
    if (m_fromFile)
        return startWrite();
    // A restore's file is chosen by the identification read; the edits go
    // to the file's settings.
    if (m_folder && m_write)
        return hold();
    QString problem;
    if (!applyEdits(m_model, m_options.sets, linePrefix(), &problem)
        || !applyMotor(m_model, m_options.motor, linePrefix(), &problem))
        return finish(problem + QStringLiteral("; nothing was sent"), 2);
    if (m_write)
        return startWrite();
    if (const QString unsaved = unsavable(m_model.settings()); !unsaved.isEmpty() && !m_options.dump)
        return finish(unsaved, 1);
    if (m_folder)
        return hold();
    // What goes wrong from here is the output's, not the port's.
    m_step = Step::Done;
    QString outputProblem;
    if (m_options.dump) {
        m_doneMessage = QStringLiteral("printed");
        return finishOutput(printDescription(m_model.settings(), linePrefix(), &outputProblem), outputProblem);
    }
    if (m_toStandardOutput) {
        m_doneMessage = QStringLiteral("written to standard output");
        return finishOutput(printBytes(stdout, settingsFileText(m_model.settings()), &outputProblem), outputProblem);
    }
    m_doneMessage = QStringLiteral("saved as ") + shownFileName(m_options.readFile);
    finishOutput(saveSettingsFile(m_options.readFile, m_model.settings(), &outputProblem), outputProblem);
}

void BoardCommand::hold()
{
    m_step = Step::Held;
    m_held = true;
    emit readForFolder();
}

void BoardCommand::saveTo(const QString &path)
{
    if (!m_held || m_finished)
        return;
    m_held = false;
    m_step = Step::Done;
    QString problem;
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return finish(shownFileName(folder) + QStringLiteral(": the folder cannot be made"), 1);
    if (!saveSettingsFile(path, m_model.settings(), &problem))
        return finish(problem, 1);
    m_doneMessage = QStringLiteral("saved as ") + shownFileName(path);
    QString outputProblem;
    if (!printLine((m_shownPort + QStringLiteral(": ") + m_doneMessage + u'\n').toUtf8(), &outputProblem))
        return finish(m_doneMessage + QStringLiteral(", but ") + outputProblem, 1);
    finish();
}

void BoardCommand::writeSettings(const DriverSettings &settings, const QString &shownFile)
{
    if (!m_held || m_finished)
        return;
    m_held = false;
    m_fromFile = true;
    m_doneMessage = QStringLiteral(" from ") + shownFile;
    const QString prefix = linePrefix();
    reportChanges(prefix, shownFile, m_model.openSettings(settings));
    reportChanges(prefix, shownFile, m_model.shownInPlace(false));
    QString problem;
    if (!applyEdits(m_model, m_options.sets, prefix, &problem) || !applyMotor(m_model, m_options.motor, prefix, &problem))
        return finish(problem + QStringLiteral("; nothing was sent"), 2, true);
    startWrite();
}

void BoardCommand::refuse(const QString &problem)
{
    if (m_finished)
        return;
    m_held = false;
    finish(problem, 1, true);
}

void BoardCommand::startWrite()
{
    if (const QString unsendable = m_model.unsendable(); !unsendable.isEmpty())
        return finish(unsendable + QStringLiteral("; nothing was sent"), 1);
    warnAboutWrite(m_shownPort, m_model.settings());
    m_step = Step::Writing;
    m_sent = true;
    m_deadline.start();
    const DriverSettings settings = m_model.settings();
    m_session->write(settings.identification, settings.senseResistor, settings.words);
}

QString BoardCommand::writeProblem(const QString &problem) const
{
    if (m_step != Step::Writing)
        return problem;
    return problem + QStringLiteral("; ") + confirmed(m_session->replyState().wordsConfirmed);
}

void BoardCommand::exchangeEnded(LinkOutcome outcome)
{
    m_deadline.stop();
    m_stopLimit.stop();
    if (m_finished)
        return;
    const int confirmedWords = m_session->replyState().wordsConfirmed;
    switch (outcome) {
    case LinkOutcome::Stored:
        if (m_step == Step::Writing) {
            // Every word confirmed: the write is done, whatever signal came
            // while its confirmations were on their way.
            m_signalsBefore = g_signalCount;
            QTimer::singleShot(0, this, &BoardCommand::afterWrite);
        }
        return;
    case LinkOutcome::ConfirmedOther:
        m_countNote = QStringLiteral("the board confirmed %1 commands where %2 words were sent")
                          .arg(confirmedWords)
                          .arg(WordCount);
        if (m_options.verify) {
            // The read back says whether the board holds everything.
            reportFailure(m_shownPort + QStringLiteral(": ") + m_countNote, 0);
            m_outcome.verified = false;
            QTimer::singleShot(0, this, [this] { startRead(Step::Verifying); });
            return;
        }
        return finish(m_countNote + QStringLiteral("; it may hold a mix of the new and its old settings"), 1);
    case LinkOutcome::NotConfirmed:
        return finish(QStringLiteral("every command went out and the board confirmed none; it may hold the new "
                                     "settings or a mix of the new and its old settings"),
                      1);
    case LinkOutcome::BoardNotFound:
        return finish(m_step == Step::Verifying ? QStringLiteral("verify: Board not found")
                                                : QStringLiteral("Board not found"),
                      1);
    case LinkOutcome::UnannouncedOk: {
        // The window's box says it in German; the command line speaks English.
        const QString text = QStringLiteral("the board sent an OK that confirms nothing");
        return finish(m_step == Step::Verifying ? QStringLiteral("verify: ") + text : writeProblem(text), 1);
    }
    case LinkOutcome::CutShort:
        if (m_step == Step::Writing)
            return finish(writeProblem(QStringLiteral("the board stopped answering")), 1);
        return finish((m_step == Step::Verifying ? QStringLiteral("verify: ") : QString())
                          + QStringLiteral("incomplete read: the board stopped answering, with %1")
                                .arg(cutShortReadText(m_session->replyState()))
                          + (m_step == Step::Verifying ? QString() : QStringLiteral("; nothing was sent or saved")),
                      1);
    case LinkOutcome::Cancelled:
        if (m_step == Step::Verifying)
            return finish(QStringLiteral("verify: interrupted"), failureCode());
        return finish(writeProblem(QStringLiteral("interrupted")), failureCode());
    }
}

void BoardCommand::afterWrite()
{
    if (m_finished)
        return;
    // The board holds what was written, and its identification.
    const DriverSettings written = m_model.settings();
    m_outcome.identification = written.identification;
    m_outcome.wordsAfter = wordsOf(written.words);
    m_doneKind = BoardOutcome::Kind::Stored;
    m_doneMessage = QStringLiteral("stored new driver setting") + m_doneMessage;
    QString outputProblem;
    const bool done = printLine((m_shownPort + QStringLiteral(": stored new driver setting\n")).toUtf8(),
                                &outputProblem);
    if (!done)   // the board holds the new settings all the same
        return finish(QStringLiteral("stored new driver setting, but ") + outputProblem, 1);
    if (m_options.verify)
        return startRead(Step::Verifying);
    finish();
}

void BoardCommand::verified(const BoardRead &read)
{
    const QStringList differences =
        differencesOnBoard({read.identification, read.senseResistor, read.words, std::nullopt}, m_model.settings());
    // What the read back found is what the board holds.
    m_outcome.identification = read.identification;
    m_outcome.wordsAfter = wordsOf(read.words);
    m_outcome.verified = differences.isEmpty();
    if (!differences.isEmpty())
        return finish(QStringLiteral("verify: ") + differences.join(QStringLiteral("; ")), 1);
    m_doneKind = BoardOutcome::Kind::Verified;
    m_doneMessage = QStringLiteral("verified: the board holds everything written");
    QString outputProblem;
    if (!printLine((m_shownPort + QStringLiteral(": verified: the board holds everything written\n")).toUtf8(),
                   &outputProblem))   // the board holds the new settings all the same
        return finish(QStringLiteral("stored new driver setting, but ") + outputProblem, 1);
    finish();
}

void BoardCommand::onLineFailed(const QString &why)
{
    if (m_finished)
        return;
    m_deadline.stop();
    if (m_step == Step::Verifying)
        return finish(QStringLiteral("verify: ") + why, 1);
    finish(writeProblem(why), 1);
}

void BoardCommand::onSignalPoll()
{
    if (!interrupted() || m_finished)
        return;
    if (m_held)
        return finish(m_write ? QStringLiteral("interrupted; nothing was sent")
                              : QStringLiteral("interrupted; nothing was saved"),
                      failureCode(), true);
    switch (m_session->state()) {
    case BoardSession::State::Writing:
        // What the board confirmed of the words sent is on its way, and is
        // waited for as long as the confirmations keep coming (a reply's
        // time-out after the last). A second signal does not wait for it.
        if (!m_stopAsked) {
            m_stopAsked = true;
            m_signalsSeen = g_signalCount;
            m_stopLimit.start();
            m_session->stopSending();
        } else if (g_signalCount != m_signalsSeen) {
            m_session->cancel();
        }
        return;
    case BoardSession::State::Connecting:
    case BoardSession::State::Settling:
    case BoardSession::State::Reading:
        m_session->cancel();
        return;
    case BoardSession::State::Disconnected:
    case BoardSession::State::Idle:
        break;
    }
}

void BoardCommand::finishOutput(bool done, const QString &outputProblem)
{
    finish(done ? QString() : outputProblem, done ? 0 : 1);
}

void BoardCommand::finish(const QString &problem, int exitCode, bool ofPort)
{
    if (m_finished)
        return;
    m_finished = true;
    m_held = false;
    m_signalPoll.stop();
    m_deadline.stop();
    m_stopLimit.stop();
    if (!m_keepConnected && m_session)
        m_session->disconnectFromBoard();
    m_exitCode = problem.isEmpty() ? exitCode : exitCode ? exitCode : failureCode();
    if (!problem.isEmpty()) {
        // What the board's exchange says is the port's; a file's problem
        // names the file (and the port too, with several boards).
        ofPort = ofPort || m_portInEveryLine || m_step == Step::Reading || m_step == Step::Writing
                 || m_step == Step::Verifying;
        reportFailure(ofPort ? m_shownPort + QStringLiteral(": ") + problem : problem, m_exitCode);
    }
    m_outcome.ms = m_clock.isValid() ? m_clock.elapsed() : 0;
    if (m_exitCode == 0) {
        m_outcome.kind = m_doneKind;
        m_outcome.message = m_doneMessage;
        if (m_doneKind == BoardOutcome::Kind::Read && m_before)
            m_outcome.wordsAfter = wordsOf(m_before->words);
    } else {
        m_outcome.kind = m_exitCode > 128 ? BoardOutcome::Kind::Cancelled : BoardOutcome::Kind::Failed;
        m_outcome.message = problem;
        // Nothing was sent: the board holds what it was read with.
        if (!m_sent && m_before)
            m_outcome.wordsAfter = wordsOf(m_before->words);
        if (m_step == Step::Verifying && !m_outcome.verified)
            m_outcome.verified = false;
    }
    emit finished(m_exitCode);
}

int runBoardCommand(const CommandLineOptions &options)
{
    const InterruptsNoted signalsNoted(noteSignal);
    g_signal = 0;
    g_signalCount = 0;
    BoardBatch batch(options);
    QObject::connect(&batch, &BoardBatch::finished, QCoreApplication::instance(),
                     [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    batch.start();
    if (batch.isFinished())
        return batch.exitCode();
    QCoreApplication::exec();
    return batch.exitCode();
}
