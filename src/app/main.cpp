// TMC262 Driver Setting: configures a TMC262 stepper driver board over a
// serial line.

#include "app/board_command.h"
#include "app/command_line.h"
#include "app/program_system.h"
#include "app/start_extras.h"
#include "ui/settings_window.h"

#include <QApplication>

namespace {

int runWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);   // takes the toolkit's own options out of argv
    QApplication::setApplicationDisplayName(QStringLiteral("TMC262 Driver Setting"));
    // Where the window remembers its port, folder and recent files
    // (~/.config/tmc262-driver-setting/).
    QCoreApplication::setOrganizationName(QStringLiteral("tmc262-driver-setting"));
    QCoreApplication::setApplicationName(QStringLiteral("tmc262-driver-setting"));
    // The desktop entry's name, by which Wayland matches the window to the
    // entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(DRIVERSETTING_APP_ID));
    CommandLineOptions options;
    if (const int exitCode = answerCommandLine(programArguments(argc, argv), options); exitCode >= 0)
        return exitCode;   // --help, --version or a usage error
    StartExtras extras;
    QString problem;
    if (!prepareStartExtras(options, extras, problem))
        return reportFailure(problem);
    SettingsWindow form;   // builds the controls and runs resetToStartUp
    offerExtraPorts(form, extras.portNames);
    form.show();
    if (!options.file.isEmpty())
        form.openSettings(options.file);
    return app.exec();
}

// --help, --version, --list-ports, a usage error and --read, --write and
// --dump need no display: a core application serves.
int runWithoutWindow(int argc, char *argv[], const QStringList &arguments)
{
    QCoreApplication app(argc, argv);
    CommandLineOptions options;
    if (const int exitCode = answerCommandLine(arguments, options); exitCode >= 0)
        return exitCode;
    return runBoardCommand(options);
}

}  // namespace

int main(int argc, char *argv[])
{
    prepareStandardStreams();

    const QStringList arguments = programArguments(argc, argv);
    CommandLineOptions options;
    const QString problem = parseCommandLine(arguments, options);
    const bool window = problem.isEmpty() ? !(options.help || options.version || options.listPorts || options.boardCommand())
                                          : mentionsToolkitOption(arguments);
    if (window && windowIsOtherProgram()) {
        QCoreApplication app(argc, argv);
        QString startProblem;
        return startWindowProgram(startProblem) ? 0 : reportFailure(startProblem);
    }
    return window ? runWindow(argc, argv) : runWithoutWindow(argc, argv, arguments);
}
