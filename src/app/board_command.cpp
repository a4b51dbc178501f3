#include "app/board_command.h"

#include "app/start_extras.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "settings/regional.h"
#include "settings/setting_edits.h"
#include "settings/settings_file.h"
#include "settings/settings_model.h"

#include <QElapsedTimer>

#include <csignal>
#include <optional>

namespace {

// An exchange that has not ended this long after its request has met a
// device that never completes a reply (a flood, a stream without line
// ends): a read or a write of a board that answers takes about a second,
// the time-out of a silent one included.
constexpr int EXCHANGE_DEADLINE_S = 5;

// SIGINT or SIGTERM while a command runs: the number of the signal.
volatile std::sig_atomic_t g_signal = 0;

extern "C" void NoteSignal(int signal)
{
    g_signal = signal;
}

// Ctrl+C and a termination end the command where it stands: the port is
// released, the user told what the board holds, the exit code 128 + signal.
struct SignalsNoted
{
    SignalsNoted()
    {
        struct sigaction action {};
        action.sa_handler = NoteSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_int);
        sigaction(SIGTERM, &action, &m_term);
    }
    ~SignalsNoted()
    {
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
    }
    SignalsNoted(const SignalsNoted &) = delete;
    SignalsNoted &operator=(const SignalsNoted &) = delete;

private:
    struct sigaction m_int {};
    struct sigaction m_term {};
};

bool Interrupted()
{
    return g_signal != 0;
}

// The exit code of a failure: 128 + the signal that ended the command, or 1.
int FailureCode()
{
    return g_signal != 0 ? 128 + g_signal : 1;
}

// The decoded fields, a line each.
bool PrintDescription(const DriverSettings &settings, QString *problem)
{
    return PrintBytes(stdout, (DescribeSettings(settings).join(u'\n') + u'\n').toUtf8(), problem);
}

// One exchange with the board, as the window's timer would drive it; what
// a read brings goes to the settings model as it goes to the window's.
class BoardExchange : public LinkEvents
{
public:
    explicit BoardExchange(SettingsModel &model) : m_model(model) {}

    bool senseResistorRead = false;

    // Runs until the exchange ends, the deadline passes or a signal comes;
    // the problem, or an empty text.
    QString Run(BoardLink &state, const QElapsedTimer &since)
    {
        m_running = !m_ended;
        while (m_running) {
            if (Interrupted())
                return QStringLiteral("interrupted");
            if (since.hasExpired(EXCHANGE_DEADLINE_S * 1000))
                return QStringLiteral("no complete reply within %1 s").arg(EXCHANGE_DEADLINE_S);
            QString report;
            switch (replyTick(state, *this, &report)) {
            case TickResult::Lost:
                return QStringLiteral("the device is gone");
            case TickResult::NotConverted:
                return QStringLiteral("a reply that cannot be converted: ") + report;
            case TickResult::TimedOut:
                if (m_running)
                    return QStringLiteral("the board fell silent before the exchange was complete");
                break;
            default:
                break;
            }
        }
        switch (m_outcome) {
        case LinkOutcome::Stored:
            return {};
        case LinkOutcome::BoardNotFound:
            return QStringLiteral("Board not found");
        case LinkOutcome::UnannouncedOk:
            return QStringLiteral("OK empfangen, aber String leer oder unbekannt");
        }
        return {};
    }
    // The read ended with its words applied, or the write with every word
    // confirmed.
    bool Complete() const { return m_complete; }
    // The board's replies ended the exchange.
    bool Ended() const { return m_ended; }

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
    void identificationReceived(const QByteArray &identification) override { m_model.setIdentification(identification); }
    void senseResistorReceived(double ohms) override
    {
        m_model.setDecimal(m_model.senseResistor, ohms);
        senseResistorRead = true;
    }
    void readCompleted(const std::array<int32_t, WordCount> &words) override
    {
        m_model.applyRead(words);
        m_outcome = LinkOutcome::Stored;
        m_complete = true;
    }

    SettingsModel &m_model;
    bool m_running = false;
    bool m_ended = false;
    bool m_complete = false;
    LinkOutcome m_outcome = LinkOutcome::Stored;
};

// Reads the board into the model, as "Read Settings" does; the problem, or
// an empty text.
QString ReadBoard(BoardLink &state, SettingsModel &model)
{
    BoardExchange exchange(model);
    if (!startExchange(state, false))
        return QStringLiteral("the device is gone");
    QElapsedTimer since;
    since.start();
    sendReadRequest(state);
    const QString problem = exchange.Run(state, since);
    if (!problem.isEmpty())
        return problem;
    if (!exchange.senseResistorRead)
        return QStringLiteral("the board sent no sense resistor");
    return {};
}

// What a write that did not complete leaves on the board.
QString Confirmed(int words)
{
    const QString confirmed = words == 0   ? QStringLiteral("the board confirmed none of the six words")
                              : words == 1 ? QStringLiteral("the board confirmed word 0 of six")
                                           : QStringLiteral("the board confirmed words 0 to %1 of six").arg(words - 1);
    return confirmed + QStringLiteral(" and may hold a mix of the new and its old settings");
}

// Writes the model's settings, as "Write Settings" does; the problem, or an
// empty text.
QString WriteBoard(BoardLink &state, SettingsModel &model)
{
    BoardExchange exchange(model);
    if (!startExchange(state, false))
        return QStringLiteral("the device is gone; ") + Confirmed(0);
    QElapsedTimer since;
    since.start();
    // The replies are taken as they come, in the pauses between the words,
    // so that what the board confirmed is known whatever ends the write.
    QString problem;
    const auto takeReplies = [&](int ms) {
        QElapsedTimer pause;
        pause.start();
        while (!pause.hasExpired(ms) && !exchange.Ended() && !Interrupted()) {
            const QByteArray line = state.serialLine->RecvString(static_cast<int>(ms - pause.elapsed()));
            if (state.serialLine->LastError() == ErrLost)
                return false;
            try {
                if (state.serialLine->LastError() == ErrNone)
                    handleReplyLine(state, line, exchange);
            } catch (const ConversionError &error) {
                problem = QStringLiteral("a reply that cannot be converted: ") + error.Text();
                return false;
            }
        }
        return !exchange.Ended() && !Interrupted();
    };
    const DriverSettings settings = model.settings();
    const int sent = sendWriteCommands(state, settings.identification, settings.senseResistor, DecimalSeparator(),
                                       settings.words, takeReplies);
    if (!problem.isEmpty()) {
        // a reply that cannot be converted
    } else if (state.serialLine->Lost()) {
        problem = QStringLiteral("the device is gone");
    } else if (Interrupted()) {
        // What the board confirmed of the words sent comes within a
        // reply's time-out; a second signal does not wait for it.
        problem = QStringLiteral("interrupted");
        const std::sig_atomic_t signal = g_signal;
        g_signal = 0;
        QElapsedTimer settle;
        settle.start();
        while (!g_signal && !exchange.Ended() && state.wordsConfirmed < sent && !settle.hasExpired(ReplyTimeoutMs)
               && !state.serialLine->Lost())
            takeReplies(ReplyTickMs);
        g_signal = signal;
    } else {
        problem = exchange.Run(state, since);
    }
    if (problem.isEmpty())
        return exchange.Complete() ? QString() : QStringLiteral("the board did not confirm every word");
    return problem + QStringLiteral("; ") + Confirmed(exchange.Complete() ? WordCount : state.wordsConfirmed);
}

// The --set edits, in the order given, as the user makes them in the
// window; what the rules made of them goes to standard error.
bool ApplyEdits(SettingsModel &model, const QStringList &assignments, QString *problem)
{
    for (const QString &assignment : assignments) {
        QString change;
        const std::optional<SettingEdit> edit = ReadSettingEdit(assignment, problem);
        if (!edit || !ApplySettingEdit(model, *edit, problem, &change))
            return false;
        if (!change.isEmpty())
            ReportFailure(change, 0);
    }
    return true;
}

// What the model's rules changed of a file's settings, a line each on
// standard error.
void ReportChanges(const QString &file, const QStringList &changes)
{
    for (const QString &change : changes)
        ReportFailure(ShownFileName(file) + QStringLiteral(": ") + change, 0);
}

}  // namespace

int RunBoardCommand(const CommandLineOptions &options)
{
    ReadRegionalSettings();
    const SignalsNoted signalsNoted;
    g_signal = 0;
    SettingsModel model;
    QString problem;

    // A settings file to print or write is read before any port is opened:
    // a bad file, or an edit its settings do not allow, sends nothing.
    const QString file = options.dump ? options.file : options.writeFile;
    const bool fromFile = !file.isEmpty();
    if (fromFile) {
        const std::optional<DriverSettings> settings = ReadSettingsFile(file, &problem);
        if (!settings)
            return ReportFailure(problem);
        ReportChanges(file, model.openSettings(*settings));
        if (!ApplyEdits(model, options.sets, &problem))
            return ReportFailure(problem + QStringLiteral("; nothing was sent"), 2);
    }
    if (options.dump && fromFile)
        return PrintDescription(model.settings(), &problem) ? 0 : ReportFailure(problem);

    // A file that cannot be saved is found before the board is read.
    const bool toStandardOutput = options.readFile == QStringLiteral("-");
    if (!options.readFile.isEmpty() && !toStandardOutput && !CheckSaveTarget(options.readFile, &problem))
        return ReportFailure(problem);

    StartExtras extras;
    if (!PrepareStartExtras(options, extras, problem))
        return ReportFailure(problem);
    const QString port = extras.portNames.value(0);
    const QString shownPort = ShownFileName(port);
    BoardLink state;
    if (!connectBoard(state, port, &problem))
        return ReportFailure(QStringLiteral("cannot open the port: ") + problem);
    state.connected = true;

    // Without a file to write, the board's settings are read first: saved
    // or printed, or changed by the edits and written back.
    const bool write = fromFile || (options.readFile.isEmpty() && !options.dump);
    int exitCode = 0;
    bool done = true;
    QString outputProblem;
    if (Interrupted()) {
        problem = QStringLiteral("interrupted; nothing was sent");
    } else if (!fromFile && !(problem = ReadBoard(state, model)).isEmpty()) {
    } else if (!fromFile && !ApplyEdits(model, options.sets, &problem)) {
        problem += QStringLiteral("; nothing was sent");
        exitCode = 2;
    } else if (write) {
        problem = WriteBoard(state, model);
        if (problem.isEmpty())
            done = PrintBytes(stdout, (shownPort + QStringLiteral(": stored new driver setting\n")).toUtf8(),
                              &outputProblem);
    } else if (options.dump) {
        done = PrintDescription(model.settings(), &outputProblem);
    } else if (toStandardOutput) {
        done = PrintBytes(stdout, SettingsFileText(model.settings()), &outputProblem);
    } else {
        done = SaveSettingsFile(options.readFile, model.settings(), &outputProblem);
    }
    disconnectBoard(state);
    if (!problem.isEmpty())
        return ReportFailure(shownPort + QStringLiteral(": ") + problem, exitCode ? exitCode : FailureCode());
    if (!done)
        return ReportFailure(outputProblem);
    return 0;
}
