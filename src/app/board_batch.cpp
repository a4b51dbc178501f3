/*
 * Runs one BoardCommand for each port, brings their ends together in one exit code and, when
 * asked, writes a JSON report. start() reads a restore's folder before any command exists, then
 * starts all commands. Those that need the folder stop as held after their read, and onBoardHeld()
 * lets none go on until each is held or finished; saveIntoFolder() or writeFromFolder() then
 * releases or refuses them. Each end also leads to checkFinished(), which emits finished() once,
 * after the last board. Commands can end inside the calls made on them, so m_starting,
 * m_folderDecided and m_finished guard against re-entry.
 */
#include "app/board_batch.h"

#include "settings/shown_text.h"
#include "settings/settings_file.h"
#include "settings/settings_model.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>

#include <algorithm>

namespace {

// An identification in a message, as the window's box shows it.
QString shownIdentification(const QByteArray &identification)
{
    return u'\'' + quotedArgument(identificationText(identification)) + u'\'';
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList &names)
{
    // value(0) also covers an empty list, which gives an empty text where constFirst() would not
    // be allowed.
    if (names.size() < 2)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.constLast();
}

// Absent words become JSON null, so a reader of the report can tell "not known" from a list of
// values.
QJsonValue wordsValue(const std::optional<BoardOutcome::Words> &words)
{
    if (!words)
        return QJsonValue::Null;
    QJsonArray list;
    for (const int32_t word : *words)
        list << wordText(word);
    return list;
}

QString kindName(BoardOutcome::Kind kind)
{
    switch (kind) {
    case BoardOutcome::Kind::Read:
        return QStringLiteral("read");
    case BoardOutcome::Kind::Stored:
        return QStringLiteral("stored");
    case BoardOutcome::Kind::Verified:
        return QStringLiteral("verified");
    // Leaves the switch for the common return, which also gives any value outside the enumeration
    // a name.
    case BoardOutcome::Kind::Failed:
        break;
    case BoardOutcome::Kind::Cancelled:
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("failed");
}

}  // namespace

BoardBatch::BoardBatch(const CommandLineOptions &options, QObject *parent)
    : QObject(parent), m_options(options), m_ports(options.ports)
{
    // m_folder stays empty for plain files and for no file at all, which is how onBoardHeld()
    // knows that there is nothing to share.
    if (namesFolder(options.readFile)) {
        m_folder = options.readFile;
    } else if (namesFolder(options.writeFile)) {
        m_folder = options.writeFile;
        m_restore = true;
    }
}

BoardBatch::~BoardBatch() = default;

void BoardBatch::start()
{
    QStringList problems;
    if (m_restore && !readFolder(problems))
        return finishWith(problems);

    // --demo alone: the command makes its board and names its port.
    const QStringList ports = m_ports.isEmpty() ? QStringList{QString()} : m_ports;
    for (const QString &port : ports) {
        CommandLineOptions options = m_options;
        if (!port.isEmpty())
            options.ports = {port};
        auto command = std::make_unique<BoardCommand>(options);
        command->setPortInEveryLine(ports.size() > 1);
        // With the report on standard output, the commands' own status lines are kept off it, so
        // that it carries the JSON alone.
        command->setQuietOutput(m_options.reportFile == QStringLiteral("-"));
        // The command counts as finished before it emits this, so both calls see it as ended.
        // onBoardHeld() may refuse other boards, which end at once and run their own handlers
        // nested in this one.
        connect(command.get(), &BoardCommand::finished, this, [this] {
            onBoardHeld();   // a board that failed may be the last a folder waited for
            checkFinished();
        });
        connect(command.get(), &BoardCommand::readForFolder, this, &BoardBatch::onBoardHeld);
        m_commands.push_back(std::move(command));
    }
    // Every board is under way before any end is looked at.
    m_starting = true;
    for (const std::unique_ptr<BoardCommand> &command : m_commands)
        command->start();
    // A command can end within its own start(), for instance on an unreadable file, and the checks
    // made then returned early. They are made up for here; without them a batch whose boards all
    // ended at once would never emit finished().
    m_starting = false;
    onBoardHeld();
    checkFinished();
}

// Gathers the problems of all files instead of stopping at the first, so that one run names them
// all. An existing folder without settings files is no problem here: each board is then refused in
// writeFromFolder().
bool BoardBatch::readFolder(QStringList &problems)
{
    const QDir folder(m_folder);
    if (!QFileInfo(m_folder).isDir()) {
        problems << shownFileName(m_folder) + QStringLiteral(": cannot be read: no such folder; nothing was sent");
        return false;
    }
    // Without QDir::Hidden, files whose names begin with a dot would be passed over on Unix.
    // Sorting by name keeps the order of the messages steady.
    const QFileInfoList entries =
        folder.entryInfoList({u'*' + QLatin1String(SettingsFileSuffix)}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        QString problem;
        const QString path = folder.filePath(entry.fileName());
        const std::optional<DriverSettings> settings = readSettingsFile(path, &problem);
        if (!settings) {
            problems << problem;
            continue;
        }
        m_files.push_back({path, *settings});
    }
    // A board's file must be unmistakable.
    QMap<QByteArray, QStringList> byIdentification;
    for (const FolderFile &file : m_files)
        byIdentification[file.settings.identification] << shownFileName(file.path);
    for (auto it = byIdentification.cbegin(); it != byIdentification.cend(); ++it) {
        if (it.value().size() > 1)
            problems << listed(it.value()) + QStringLiteral(" have one identification, ")
                            + shownIdentification(it.key());
    }
    if (problems.isEmpty())
        return true;
    // Only the last problem gets the ending, as finishWith() joins them into one message for the
    // report.
    problems.last() += QStringLiteral("; nothing was sent");
    return false;
}

void BoardBatch::onBoardHeld()
{
    if (m_folder.isEmpty() || m_folderDecided || m_starting)
        return;
    // The folder is decided once every board has been read (or has failed):
    // which names they take, or which file each gets, depends on all.
    std::vector<BoardCommand *> held;
    // With three ports, one held, one failed and one still reading, this returns; when the third
    // is held too, the first and third go on together.
    for (const std::unique_ptr<BoardCommand> &command : m_commands) {
        if (command->isHeld())
            held.push_back(command.get());
        else if (!command->isFinished())
            return;
    }
    // Set before any board is released: refuse() ends a command at once, and its finished() signal
    // comes back into this method.
    m_folderDecided = true;
    if (held.empty())
        return;
    if (m_restore)
        writeFromFolder(held);
    else
        saveIntoFolder(held);
}

void BoardBatch::saveIntoFolder(const std::vector<BoardCommand *> &held)
{
    // Grouped by file name, not by identification, so that different identifications leading to
    // the same name count as a clash too.
    QMap<QString, std::vector<BoardCommand *>> byName;
    for (BoardCommand *command : held)
        byName[settingsFileNameFor(identificationText(command->settings().identification))].push_back(command);
    QStringList clashes;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        QStringList boards;
        for (BoardCommand *command : it.value())
            boards << command->shownPort() + u' ' + shownIdentification(command->settings().identification);
        clashes << listed(boards) + QStringLiteral(" would be saved as one file, ")
                       + shownFileName(QDir(m_folder).filePath(it.key()));
    }
    // Two boards in one file would lose one: the backup saves none.
    if (!clashes.isEmpty()) {
        const QString problem = clashes.join(QStringLiteral("; ")) + QStringLiteral("; nothing was saved");
        for (BoardCommand *command : held)
            command->refuse(problem);
        return;
    }
    // Past the clash check each name has exactly one board, so front() leaves none out.
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        it.value().front()->saveTo(QDir(m_folder).filePath(it.key()));
}

void BoardBatch::writeFromFolder(const std::vector<BoardCommand *> &held)
{
    // The identification is taken from the read itself, since in a restore the command's settings
    // are not filled from the board.
    QMap<QByteArray, QStringList> byIdentification;
    for (BoardCommand *command : held)
        byIdentification[command->boardRead()->identification] << command->shownPort();
    QStringList clashes;
    for (auto it = byIdentification.cbegin(); it != byIdentification.cend(); ++it) {
        if (it.value().size() > 1)
            clashes << listed(it.value()) + QStringLiteral(" have one identification, ") + shownIdentification(it.key());
    }
    // Which of them is which file cannot be told: the restore sends nothing.
    if (!clashes.isEmpty()) {
        const QString problem = clashes.join(QStringLiteral("; ")) + QStringLiteral("; nothing was sent");
        for (BoardCommand *command : held)
            command->refuse(problem);
        return;
    }
    for (BoardCommand *command : held) {
        const QByteArray identification = command->boardRead()->identification;
        // At most one file can match, because readFolder() refuses a folder with a repeated
        // identification. A board without a match is refused alone, and the others are still
        // written.
        const auto file = std::find_if(m_files.cbegin(), m_files.cend(), [&](const FolderFile &candidate) {
            return candidate.settings.identification == identification;
        });
        if (file == m_files.cend())
            command->refuse(shownFileName(m_folder) + QStringLiteral(" has no file with the identification ")
                            + shownIdentification(identification) + QStringLiteral("; nothing was sent"));
        else
            command->writeSettings(file->settings, shownFileName(file->path));
    }
}

void BoardBatch::checkFinished()
{
    if (m_finished || m_starting)
        return;
    int exitCode = 0;
    for (const std::unique_ptr<BoardCommand> &command : m_commands) {
        if (!command->isFinished())
            return;
        // Ends of 0, 1 and 130 give 130. A report that cannot be written can raise the code below
        // but not lower it.
        exitCode = std::max(exitCode, command->exitCode());
    }
    m_finished = true;
    QString problem;
    if (!m_options.reportFile.isEmpty() && !writeReport(&problem))
        exitCode = std::max(exitCode, reportFailure(problem));
    m_exitCode = exitCode;
    emit finished(m_exitCode);
}

// Ends the batch before any command was made. Each port still gets an outcome with the joined
// problems, so the report has a row for every board asked for; without ports there is one row.
void BoardBatch::finishWith(const QStringList &problems)
{
    for (const QString &problem : problems)
        reportFailure(problem, 1);
    for (const QString &port : (m_ports.isEmpty() ? QStringList{QString()} : m_ports)) {
        Q_UNUSED(port);
        BoardOutcome outcome;
        outcome.message = problems.join(QStringLiteral("; "));
        m_refused.push_back(outcome);
    }
    m_finished = true;
    m_exitCode = 1;
    QString problem;
    if (!m_options.reportFile.isEmpty() && !writeReport(&problem))
        reportFailure(problem);
    emit finished(m_exitCode);
}

QByteArray BoardBatch::reportText() const
{
    QJsonArray boards;
    const auto add = [&](const QString &port, const BoardOutcome &outcome) {
        QJsonObject board;
        board.insert(QStringLiteral("port"), port);
        board.insert(QStringLiteral("identification"), outcome.identification
                                                           ? QJsonValue(identificationText(*outcome.identification))
                                                           : QJsonValue(QJsonValue::Null));
        board.insert(QStringLiteral("outcome"), kindName(outcome.kind));
        board.insert(QStringLiteral("message"), outcome.message);
        board.insert(QStringLiteral("words_before"), wordsValue(outcome.wordsBefore));
        board.insert(QStringLiteral("words_after"), wordsValue(outcome.wordsAfter));
        board.insert(QStringLiteral("verified"),
                     outcome.verified ? QJsonValue(*outcome.verified) : QJsonValue(QJsonValue::Null));
        board.insert(QStringLiteral("ms"), outcome.ms);
        boards << board;
    };
    for (const std::unique_ptr<BoardCommand> &command : m_commands)
        add(command->shownPort(), command->outcome());
    // m_refused was filled in the order of m_ports, so the index pairs them; value() gives an
    // empty name when no port was given. Only one of the two loops finds entries, as a refused
    // folder leaves m_commands empty.
    for (size_t i = 0; i < m_refused.size(); ++i)
        add(shownFileName(m_ports.value(qsizetype(i))), m_refused[i]);
    return QJsonDocument(boards).toJson(QJsonDocument::Indented);
}

bool BoardBatch::writeReport(QString *problem) const
{
    const QByteArray text = reportText();
    if (m_options.reportFile == QStringLiteral("-"))
        return printBytes(stdout, text, problem);
    QSaveFile file(m_options.reportFile);
    // QSaveFile writes to a temporary file that replaces the target only in commit(), so a failed
    // or short write leaves an earlier report as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    *problem = shownFileName(m_options.reportFile) + QStringLiteral(": the report cannot be saved: ")
               + file.errorString();
    return false;
}
