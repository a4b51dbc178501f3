#pragma once
// The board from the command line, for scripts and batches: --read, --write
// and --dump, with no window. The exchange is the window's own board
// session (link/board_session.h), moved on by the program's event loop;
// what the window would show in a box becomes the outcome.
//
// Exit codes: 0 success; 1 any failure (the port cannot be opened, no board
// within the link's time-outs, a reply that cannot be converted, a write not
// confirmed, a bad file), with one line on standard error; 2 a usage error
// (command_line.h); 128 + the signal when Ctrl+C (SIGINT), a termination or
// a hang-up ended it. A failure never leaves a half-written file.

#include "app/command_line.h"
#include "app/start_extras.h"
#include "link/board_session.h"
#include "link/exchange.h"
#include "settings/settings_file.h"
#include "settings/settings_model.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// Runs the command in the application's event loop (QCoreApplication::exec)
// on each board given (app/board_batch.h) and returns its exit code.
int runBoardCommand(const CommandLineOptions &options);

// What became of one board, as --report tells it.
struct BoardOutcome
{
    enum class Kind { Read, Stored, Verified, Failed, Cancelled };
    using Words = std::array<int32_t, WordCount>;

    Kind kind = Kind::Failed;
    QString message;                           // the problem, or what was done
    std::optional<QByteArray> identification;  // the board's, where known
    std::optional<Words> wordsBefore;          // as the board gave them
    std::optional<Words> wordsAfter;           // as the board holds them at the end
    std::optional<bool> verified;              // --verify: whether the board holds everything written
    qint64 ms = 0;                             // from start() to the end
};

// One command as a state machine on a board session: the port's connect,
// the board's read, the edits, the write and its read back, each step
// begun when the one before has ended.
class BoardCommand : public QObject, private LinkEvents
{
    Q_OBJECT
public:
    explicit BoardCommand(const CommandLineOptions &options, QObject *parent = nullptr);
    // On a session already connected and idle (many commands on one
    // connection without its waits, for the tests); it is left connected.
    BoardCommand(const CommandLineOptions &options, BoardSession &session, QObject *parent = nullptr);
    ~BoardCommand() override;

    // Begins; finished() tells the end, which may come before start()
    // returns (a bad file, a usage error).
    void start();
    bool isFinished() const { return m_finished; }
    int exitCode() const { return m_exitCode; }
    const BoardOutcome &outcome() const { return m_outcome; }
    // The port as messages name it.
    QString shownPort() const { return m_shownPort; }

    // With several boards at once: every line the command prints begins
    // with its port.
    void setPortInEveryLine(bool named) { m_portInEveryLine = named; }
    // The report has standard output (--report -): the command prints no
    // line of its own there.
    void setQuietOutput(bool quiet) { m_quietOutput = quiet; }

    // --read DIR/ and --write DIR/: once the board is read (and, for a
    // backup, edited), the command holds and tells readForFolder(); its
    // batch then answers with one of the three below.
    bool isHeld() const { return m_held; }
    // The board as read, and the settings a backup would save.
    const std::optional<BoardRead> &boardRead() const { return m_before; }
    DriverSettings settings() const { return m_model.settings(); }
    // Saves what was read to `path` (a backup).
    void saveTo(const QString &path);
    // Writes these settings, a file's (`shownFile` names it), after the
    // --set and --motor edits (a restore).
    void writeSettings(const DriverSettings &settings, const QString &shownFile);
    // Ends the command for the board without saving or sending anything.
    void refuse(const QString &problem);

signals:
    void finished(int exitCode);
    void readForFolder();

private:
    enum class Step { Start, Connecting, Reading, Writing, Verifying, Held, Done };

    void onConnectFinished(bool opened, const QString &why, SerialLine::OpenProblem problem);
    void onLineFailed(const QString &why);
    void onSignalPoll();
    void connected();
    void startRead(Step step);
    void afterRead();
    void startWrite();
    void afterWrite();
    void verified(const BoardRead &read);
    // Ends the command: the problem on standard error (none: success) with
    // its exit code (0: the signal's or 1).
    // `ofPort`: the problem is the port's, also before the exchange began.
    void finish(const QString &problem = {}, int exitCode = 0, bool ofPort = false);
    void finishOutput(bool done, const QString &outputProblem);
    QString writeProblem(const QString &problem) const;
    void hold();
    // The lines this command prints begin so: its port and ": " with
    // several boards, else nothing.
    QString linePrefix() const;
    // Its own line on standard output, unless the report has it; false
    // (with the problem) when the stream did not take it.
    bool printLine(const QByteArray &text, QString *problem);
    // A signal came since the command began (or since a write it ended
    // was stored): the signals are the program's, each command takes them.
    bool interrupted() const;
    // The exit code of a failure: 128 + the signal that ended the
    // command, or 1.
    int failureCode() const;

    // What the board session's replies make happen.
    void stopReplies() override {}
    void exchangeEnded(LinkOutcome outcome) override;
    bool announceBoard(const QByteArray &) override { return true; }
    void readCompleted(const BoardRead &read) override;
    void readIncomplete(const QString &missing) override;

    CommandLineOptions m_options;
    std::unique_ptr<StartExtras> m_extras;   // the built-in board, while the command runs
    std::unique_ptr<BoardSession> m_ownSession;
    BoardSession *m_session = nullptr;
    bool m_keepConnected = false;
    LinkEvents *m_formerEvents = nullptr;   // who heard the given session before
    SettingsModel m_model;
    Step m_step = Step::Start;
    QString m_shownPort;
    bool m_fromFile = false;
    bool m_toStandardOutput = false;
    bool m_write = false;
    bool m_stopAsked = false;      // a signal came while the words went out
    int m_signalsSeen = 0;
    QString m_countNote;           // the board confirmed other than the words sent
    QTimer m_deadline;             // a device that never completes a reply
    QTimer m_signalPoll;           // the signals are noted by a handler and taken here
    QTimer m_stopLimit;            // how long the confirmations of an interrupted write are awaited
    bool m_finished = false;
    int m_exitCode = 0;

    int m_signalsBefore = 0;       // how many signals had come when the command began
    bool m_portInEveryLine = false;
    bool m_quietOutput = false;
    bool m_folder = false;         // --read DIR/ or --write DIR/
    bool m_held = false;
    bool m_sent = false;           // a write went out
    std::optional<BoardRead> m_before;
    BoardOutcome m_outcome;
    BoardOutcome::Kind m_doneKind = BoardOutcome::Kind::Read;
    QString m_doneMessage;
    QElapsedTimer m_clock;
};
