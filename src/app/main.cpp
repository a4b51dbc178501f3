// TMC262 Driver Setting: configures a TMC262 stepper driver board over a
// serial line.

#include "app/board_command.h"
#include "app/command_line.h"
#include "app/start_extras.h"
#include "ui/form1.h"

#include <QApplication>

namespace {

int RunWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("TMC262 Driver Setting"));
    CommandLineOptions options;
    if (const int exitCode = AnswerCommandLine(QApplication::arguments(), options); exitCode >= 0)
        return exitCode;   // --help, --version or a usage error
    StartExtras extras;
    QString problem;
    if (!PrepareStartExtras(options, extras, problem))
        return ReportFailure(problem);
    TForm1 form;   // builds the controls and runs FormCreate
    Form1 = &form;
    OfferExtraPorts(form, extras.portNames);
    form.show();
    if (!options.file.isEmpty())
        form.OpenSettings(options.file);
    return app.exec();
}

// --read, --write and --dump need no display: a core application serves.
int RunWithoutWindow(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    CommandLineOptions options;
    if (const int exitCode = AnswerCommandLine(QCoreApplication::arguments(), options); exitCode >= 0)
        return exitCode;
    return RunBoardCommand(options);
}

}  // namespace

int main(int argc, char *argv[])
{
    return WantsNoWindow(argc, argv) ? RunWithoutWindow(argc, argv) : RunWindow(argc, argv);
}
