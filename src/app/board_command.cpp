#include "app/board_command.h"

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

#include <QElapsedTimer>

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

extern "C" void noteSignal(int signal)
{
    g_signal = signal;
}

// Ctrl+C, a termination and a hang-up (the terminal closed) end the
// command where it stands, all three alike: the port is released, the user
// told what the board holds, the exit code 128 + signal (InterruptsNoted).

bool interrupted()
{
    return g_signal != 0;
}

// The exit code of a failure: 128 + the signal that ended the command, or 1.
int failureCode()
{
    return g_signal != 0 ? 128 + g_signal : 1;
}

// The decoded fields, a line each.
bool printDescription(const DriverSettings &settings, QString *problem)
{
    return printBytes(stdout, (describeSettings(settings).join(u'\n') + u'\n').toUtf8(), problem);
}

// One exchange with the board, as the window's timer would drive it; what
// a read brings goes to the settings model as it goes to the window's.
class BoardExchange : public LinkEvents
{
public:
    explicit BoardExchange(SettingsModel &model) : m_model(model) {}

    // Runs until the exchange ends, the deadline passes or a signal comes;
    // the problem, or an empty text.
    QString run(BoardLink &state, const QElapsedTimer &since)
    {
        m_running = !m_ended;
        while (m_running) {
            if (interrupted())
                return QStringLiteral("interrupted");
            if (since.hasExpired(ExchangeDeadlineSeconds * 1000))
                return QStringLiteral("no complete reply within %1 s").arg(ExchangeDeadlineSeconds);
            QString report;
            switch (replyTick(state, *this, &report)) {
            case TickResult::Lost:
                return QStringLiteral("the device is gone");
            case TickResult::NotConverted:
                return QStringLiteral("a reply that cannot be converted: ") + report;
            default:
                // A time-out ends the exchange where the link says so: at
                // once with no reply, a while after a reply stopped.
                break;
            }
        }
        if (!m_incomplete.isEmpty())
            return QStringLiteral("incomplete read: the board sent %1").arg(m_incomplete);
        switch (m_outcome) {
        case LinkOutcome::CutShort:
            if (state.readRequested) {
                m_incomplete = missingFromRead(state);
                return QStringLiteral("incomplete read: the board stopped answering, with %1").arg(m_incomplete);
            }
            return QStringLiteral("the board stopped answering");
        case LinkOutcome::Stored:
            return {};
        case LinkOutcome::BoardNotFound:
            return QStringLiteral("Board not found");
        case LinkOutcome::UnannouncedOk:
            // The window's box says it in German; the command line speaks English.
            return QStringLiteral("the board sent an OK that confirms nothing");
        }
        return {};
    }
    // The read ended with its words applied, or the write with every word
    // confirmed.
    bool complete() const { return m_complete; }
    // The board's replies ended the exchange.
    bool ended() const { return m_ended; }
    // A read ended lacking a part, or with a word twice.
    bool readIncomplete() const { return !m_incomplete.isEmpty(); }
    // The whole read, as the board sent it.
    const std::optional<BoardRead> &boardRead() const { return m_read; }

private:
    void stopReplies() override
    {
        m_running = false;
        m_ended = true;
    }
    void exchangeEnded(LinkOutcome outcome) override
    {
        m_outcome = outcome;
        m_complete = outcome == LinkOutcome::Stored;
    }
    bool announceBoard(const QByteArray &) override { return true; }
    void readCompleted(const BoardRead &read) override
    {
        m_model.setIdentification(read.identification);
        m_model.setSenseResistor(read.senseResistor);
        m_model.applyRead(read.words);
        m_read = read;
        m_outcome = LinkOutcome::Stored;
        m_complete = true;
    }
    void readIncomplete(const QString &missing) override { m_incomplete = missing; }

    SettingsModel &m_model;
    bool m_running = false;
    bool m_ended = false;
    bool m_complete = false;
    LinkOutcome m_outcome = LinkOutcome::Stored;
    QString m_incomplete;   // what an incomplete read lacked
    std::optional<BoardRead> m_read;
};

// The read request and its reply, taken by `exchange`; the problem, or an
// empty text.
QString exchangeRead(BoardLink &state, BoardExchange &exchange)
{
    if (!startExchange(state, false))
        return QStringLiteral("the device is gone");
    QElapsedTimer since;
    since.start();
    sendReadRequest(state);
    return exchange.run(state, since);
}

// Reads the board into the model, as "Read Settings" does, and says on
// standard error what the window would show in the place of values the
// board gave; the problem, or an empty text.
QString readBoard(BoardLink &state, SettingsModel &model, const QString &shownPort)
{
    BoardExchange exchange(model);
    const QString problem = exchangeRead(state, exchange);
    if (problem.isEmpty())
        for (const QString &line : model.shownInPlace())
            reportFailure(shownPort + QStringLiteral(": ") + line, 0);
    if (exchange.readIncomplete())
        return problem + QStringLiteral("; nothing was sent or saved");
    return problem;
}

// Reads the board back after a write and compares everything it holds
// with what was written; the differences, or the read's problem, after
// "verify: ", or an empty text.
QString verifyBoard(BoardLink &state, const DriverSettings &written)
{
    SettingsModel readBack;
    BoardExchange exchange(readBack);
    if (const QString problem = exchangeRead(state, exchange); !problem.isEmpty())
        return QStringLiteral("verify: ") + problem;
    const BoardRead &read = *exchange.boardRead();
    const QStringList differences =
        differencesOnBoard({read.identification, read.senseResistor, read.words, std::nullopt}, written);
    return differences.isEmpty() ? QString() : QStringLiteral("verify: ") + differences.join(QStringLiteral("; "));
}

// What a write that did not complete leaves on the board.
QString confirmed(int words)
{
    return QStringLiteral("the board confirmed ") + confirmedWordsText(words)
           + QStringLiteral(" and may hold a mix of the new and its old settings");
}

// Writes the model's settings, as "Write Settings" does; the problem, or an
// empty text.
QString writeBoard(BoardLink &state, SettingsModel &model)
{
    if (const QString unsendable = model.unsendable(); !unsendable.isEmpty())
        return unsendable + QStringLiteral("; nothing was sent");
    BoardExchange exchange(model);
    if (!startExchange(state, false))
        return QStringLiteral("the device is gone; ") + confirmed(0);
    QElapsedTimer since;
    since.start();
    // The replies are taken as they come, in the pauses between the words,
    // so that what the board confirmed is known whatever ends the write.
    QString problem;
    const auto takeReplies = [&](int ms) {
        QElapsedTimer pause;
        pause.start();
        while (!pause.hasExpired(ms) && !exchange.ended() && !interrupted()) {
            const QByteArray line = state.serialLine->recvString(static_cast<int>(ms - pause.elapsed()));
            if (state.serialLine->lastError() == ErrLost)
                return false;
            try {
                if (state.serialLine->lastError() == ErrNone)
                    handleReplyLine(state, line, exchange);
            } catch (const ConversionError &error) {
                problem = QStringLiteral("a reply that cannot be converted: ") + error.text();
                return false;
            }
        }
        return !exchange.ended() && !interrupted();
    };
    const DriverSettings settings = model.settings();
    const int sent = sendWriteCommands(state, settings.identification, settings.senseResistor, settings.words,
                                       takeReplies);
    if (problem.isEmpty() && state.serialLine->lost())
        problem = QStringLiteral("the device is gone");
    else if (problem.isEmpty() && !interrupted())
        problem = exchange.run(state, since);
    if (interrupted() && (problem.isEmpty() || problem == QStringLiteral("interrupted"))) {
        // A signal while the words go out or while their confirmations come
        // back: what the board confirmed of the words sent is on its way,
        // and is waited for as long as the confirmations keep coming (a
        // reply's time-out after the last), within the command's deadline.
        // A second signal does not wait for it.
        const std::sig_atomic_t signal = g_signal;
        g_signal = 0;
        QElapsedTimer settle;
        settle.start();
        int confirmedSoFar = state.wordsConfirmed;
        while (!g_signal && !exchange.ended() && state.wordsConfirmed < sent && !settle.hasExpired(ReplyTimeoutMs)
               && !since.hasExpired(ExchangeDeadlineSeconds * 1000) && !state.serialLine->lost()) {
            takeReplies(ReplyTickMs);
            if (state.wordsConfirmed > confirmedSoFar) {
                confirmedSoFar = state.wordsConfirmed;
                settle.restart();
            }
        }
        g_signal = signal;
        // Every word confirmed: the write is done, whatever came after it.
        problem = exchange.complete() ? QString() : QStringLiteral("interrupted");
        if (exchange.complete())
            g_signal = 0;
    }
    if (problem.isEmpty())
        return exchange.complete() ? QString() : QStringLiteral("the board did not confirm every word");
    return problem + QStringLiteral("; ") + confirmed(exchange.complete() ? WordCount : state.wordsConfirmed);
}

// The --set edits, in the order given, as the user makes them in the
// window; what the rules made of them goes to standard error, and what
// they changed beyond the fields named, with the currents a write gives.
bool applyEdits(SettingsModel &model, const QStringList &assignments, QString *problem)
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
            reportFailure(line, 0);
    }
    return true;
}

// The --motor tuning, after the edits: each setting chosen and why on
// standard error, as the edits' lines; a motor beyond the chip's hysteresis
// says so too.
bool applyMotor(SettingsModel &model, const QString &motor, QString *problem)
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
        reportFailure(QStringLiteral("motor: ") + reason, 0);
    if (!tuning->warning().isEmpty())
        reportFailure(QStringLiteral("motor: ") + tuning->warning(), 0);
    for (const QString &line : changesBeyond(before, model, tunedSettingNames(), QStringLiteral("motor")))
        reportFailure(QStringLiteral("motor: ") + line, 0);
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
void reportChanges(const QString &shownFile, const QStringList &changes)
{
    for (const QString &change : changes)
        reportFailure(shownFile + QStringLiteral(": ") + change, 0);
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

int runBoardCommand(const CommandLineOptions &options)
{
    BoardLink state;
    return runBoardCommand(options, state);
}

int runBoardCommand(const CommandLineOptions &options, BoardLink &state)
{
    const bool connected = state.connected;
    readRegionalSettings();
    const InterruptsNoted signalsNoted(noteSignal);
    g_signal = 0;
    SettingsModel model;
    QString problem;

    // A settings file to print or write is read before any port is opened:
    // a bad file, or an edit its settings do not allow, sends nothing.
    const QString file = options.dump ? options.file : options.writeFile;
    const bool fromFile = !file.isEmpty();
    if (fromFile) {
        // "-": the file on standard input, as a pipe brings it.
        const bool fromInput = file == QStringLiteral("-");
        const std::optional<DriverSettings> settings = fromInput ? readSettingsInput(&problem)
                                                                 : readSettingsFile(file, &problem);
        if (!settings)
            return reportFailure(problem, failureCode());
        const QString shownFile = fromInput ? QLatin1String(StandardInputName) : shownFileName(file);
        reportChanges(shownFile, model.openSettings(*settings));
        reportChanges(shownFile, model.shownInPlace());
        if (!applyEdits(model, options.sets, &problem) || !applyMotor(model, options.motor, &problem))
            return reportFailure(problem + QStringLiteral("; nothing was sent"), 2);
    }
    if (options.dump && fromFile)
        return printDescription(model.settings(), &problem) ? 0 : reportFailure(problem);

    // A file that cannot be saved is found before the board is read.
    const bool toStandardOutput = options.readFile == QStringLiteral("-");
    if (!options.readFile.isEmpty() && !toStandardOutput && !checkSaveTarget(options.readFile, &problem))
        return reportFailure(problem);

    StartExtras extras;
    if (!prepareStartExtras(options, extras, problem))
        return reportFailure(problem);
    const QString port = extras.portNames.value(0);
    const QString shownPort = shownFileName(port);
    if (!connected && !connectBoard(state, port, &problem))
        return reportFailure(QStringLiteral("cannot open the port: ") + problem);
    state.connected = true;

    // Without a file to write, the board's settings are read first: saved
    // or printed, or changed by the edits and written back.
    const bool write = fromFile || (options.readFile.isEmpty() && !options.dump);
    int exitCode = 0;
    bool done = true;
    QString outputProblem;
    if (interrupted()) {
        problem = QStringLiteral("interrupted; nothing was sent");
    } else if (!fromFile && !(problem = readBoard(state, model, shownPort)).isEmpty()) {
    } else if (!fromFile && (!applyEdits(model, options.sets, &problem) || !applyMotor(model, options.motor, &problem))) {
        problem += QStringLiteral("; nothing was sent");
        exitCode = 2;
    } else if (write) {
        warnAboutWrite(shownPort, model.settings());
        problem = writeBoard(state, model);
        if (problem.isEmpty())
            done = printBytes(stdout, (shownPort + QStringLiteral(": stored new driver setting\n")).toUtf8(),
                              &outputProblem);
        if (problem.isEmpty() && options.verify) {
            problem = verifyBoard(state, model.settings());
            if (problem.isEmpty() && done)
                done = printBytes(stdout, (shownPort + QStringLiteral(": verified: the board holds everything written\n")).toUtf8(),
                                  &outputProblem);
        }
    } else if (options.dump) {
        done = printDescription(model.settings(), &outputProblem);
    } else if (!(problem = unsavable(model.settings())).isEmpty()) {
    } else if (toStandardOutput) {
        done = printBytes(stdout, settingsFileText(model.settings()), &outputProblem);
    } else {
        done = saveSettingsFile(options.readFile, model.settings(), &outputProblem);
    }
    if (!connected)
        disconnectBoard(state);
    if (!problem.isEmpty())
        return reportFailure(shownPort + QStringLiteral(": ") + problem, exitCode ? exitCode : failureCode());
    if (!done && write)   // the board holds the new settings all the same
        return reportFailure(shownPort + QStringLiteral(": stored new driver setting, but ") + outputProblem);
    if (!done)
        return reportFailure(outputProblem);
    return 0;
}
