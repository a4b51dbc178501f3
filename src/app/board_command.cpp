#include "app/board_command.h"

#include "app/start_extras.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "register/tmc_register.h"
#include "ui/regional.h"
#include "ui/settings_file.h"
#include "ui/widgets.h"

#include <cstdio>
#include <optional>

namespace {

// The decoded fields, a line each.
void PrintDescription(const DriverSettings &settings)
{
    PrintBytes(stdout, (DescribeSettings(settings).join(u'\n') + u'\n').toUtf8());
}

// One exchange with the board, as the window's timer would drive it.
class BoardExchange : public TLinkEvents
{
public:
    // The settings a read brought.
    DriverSettings read;
    bool senseResistorRead = false;

    // Runs until the exchange ends; the problem, or an empty text.
    QString Run(TLinkState &state)
    {
        m_running = true;
        m_problem.clear();
        while (m_running) {
            TickResult tick = TickResult::Idle;
            try {
                tick = ReplyTick(state, *this);
            } catch (const EConvertError &error) {
                return QStringLiteral("a reply that cannot be converted: ") + error.Text();
            }
            if (tick == TickResult::Lost)
                return QStringLiteral("the device is gone");
            if (tick == TickResult::TimedOut && m_problem.isEmpty())
                return QStringLiteral("the board fell silent before the exchange was complete");
            if (!m_problem.isEmpty())
                return m_problem;
        }
        return m_problem;
    }
    bool Stored() const { return m_stored; }

private:
    void StopReplies() override { m_running = false; }
    void Message(const QString &text) override
    {
        if (text == QStringLiteral("stored new driver setting"))
            m_stored = true;
        else
            m_problem = text;
    }
    bool AnnounceBoard(const QByteArray &) override { return true; }
    void Identification(const QByteArray &identification) override { read.identification = identification; }
    void SenseResistor(const QByteArray &text) override
    {
        read.senseResistor = SenseResistorBoxValue(ReplySenseResistor(text, DecimalSeparator()));
        senseResistorRead = true;
    }
    void ReadComplete() override
    {
        for (int i = 0; i < DATA_PAKETS; ++i)
            read.words[static_cast<size_t>(i)] = TMP_TMC_REGISTER[i];
    }

    bool m_running = false;
    bool m_stored = false;
    QString m_problem;
};

// The board: the --port device, or the built-in one of --demo.
// Reads the board; the settings, or the problem in *problem.
std::optional<DriverSettings> ReadBoard(TLinkState &state, QString *problem)
{
    BoardExchange exchange;
    if (!StartExchange(state, false)) {
        *problem = QStringLiteral("the device is gone");
        return std::nullopt;
    }
    SendReadRequest();
    *problem = exchange.Run(state);
    if (!problem->isEmpty())
        return std::nullopt;
    if (!exchange.senseResistorRead) {
        *problem = QStringLiteral("the board sent no sense resistor");
        return std::nullopt;
    }
    return exchange.read;
}

QString WriteBoard(TLinkState &state, const DriverSettings &settings)
{
    BoardExchange exchange;
    if (!StartExchange(state, false))
        return QStringLiteral("the device is gone");
    if (!SendWriteCommands(settings.identification, SenseResistorBoxValue(settings.senseResistor),
                           DecimalSeparator(), settings.words.data()))
        return QStringLiteral("the device is gone");
    const QString problem = exchange.Run(state);
    if (!problem.isEmpty())
        return problem;
    return exchange.Stored() ? QString() : QStringLiteral("the board did not confirm every word");
}

}  // namespace

int RunBoardCommand(const CommandLineOptions &options)
{
    ReadRegionalSettings();

    // A settings file to print or write is read before any port is opened:
    // a bad file sends nothing.
    std::optional<DriverSettings> file;
    QString problem;
    if (!options.writeFile.isEmpty() || (options.dump && !options.file.isEmpty())) {
        file = ReadSettingsFile(options.dump ? options.file : options.writeFile, &problem);
        if (!file)
            return ReportFailure(problem);
    }
    if (options.dump && file) {
        PrintDescription(*file);
        return 0;
    }

    StartExtras extras;
    if (!PrepareStartExtras(options, extras, problem))
        return ReportFailure(problem);
    const QString port = extras.portNames.value(0);
    TLinkState state;
    if (!ConnectBoard(port, &problem))
        return ReportFailure(QStringLiteral("cannot open the port: ") + problem);
    state.CONNECTED = true;

    QString saveProblem;
    if (file) {
        problem = WriteBoard(state, *file);
        if (problem.isEmpty())
            PrintBytes(stdout, (port + QStringLiteral(": stored new driver setting\n")).toLocal8Bit());
    } else if (const std::optional<DriverSettings> read = ReadBoard(state, &problem)) {
        if (options.dump)
            PrintDescription(*read);
        else if (options.readFile == QStringLiteral("-"))
            PrintBytes(stdout, SettingsFileText(*read));
        else
            SaveSettingsFile(options.readFile, *read, &saveProblem);
    }
    DisconnectBoard();
    if (!problem.isEmpty())
        return ReportFailure(port + QStringLiteral(": ") + problem);
    if (!saveProblem.isEmpty())
        return ReportFailure(saveProblem);
    return 0;
}
