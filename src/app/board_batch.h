#pragma once
// The boards of one command line, all served at once in the program's
// event loop: a BoardCommand (app/board_command.h) for each --port, the
// folder of a backup (--read DIR/) or a restore (--write DIR/) shared
// between them, and the report (--report) once every board has ended.
//
// One board behaves as a BoardCommand alone does, every text the same.
// With several, each line on standard error begins with its port, one
// board's failure stops no other, and the exit code is the highest of the
// boards' (0 only when every board succeeded, 1 when one failed, 2 for a
// usage error, 128 + the signal when one ended it).

#include "app/board_command.h"
#include "app/command_line.h"
#include "settings/settings_format.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class BoardBatch : public QObject
{
    Q_OBJECT
public:
    explicit BoardBatch(const CommandLineOptions &options, QObject *parent = nullptr);
    ~BoardBatch() override;

    // Begins every board; finished() tells the end, which may come before
    // start() returns (a folder that cannot be restored from).
    void start();
    bool isFinished() const { return m_finished; }
    int exitCode() const { return m_exitCode; }

signals:
    void finished(int exitCode);

private:
    // A settings file of the folder a restore takes.
    struct FolderFile
    {
        QString path;
        DriverSettings settings;
    };

    bool readFolder(QStringList &problems);
    void onBoardHeld();
    void saveIntoFolder(const std::vector<BoardCommand *> &held);
    void writeFromFolder(const std::vector<BoardCommand *> &held);
    void checkFinished();
    void finishWith(const QStringList &problems);
    bool writeReport(QString *problem) const;
    QByteArray reportText() const;

    CommandLineOptions m_options;
    QStringList m_ports;   // as given, in order
    std::vector<std::unique_ptr<BoardCommand>> m_commands;
    // Outcomes of boards that never began (the folder refused).
    std::vector<BoardOutcome> m_refused;
    QString m_folder;      // --read DIR/ or --write DIR/, else empty
    bool m_restore = false;
    std::vector<FolderFile> m_files;
    bool m_folderDecided = false;
    bool m_starting = false;
    bool m_finished = false;
    int m_exitCode = 0;
};
