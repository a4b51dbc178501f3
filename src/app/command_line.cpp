#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

// Every option of the program; ParseCommandLine reads them back by name.
void DescribeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Configures a TMC262 stepper driver board over a serial line (9600 baud, 8N1).\n"
        "Without options the window starts with the system's serial ports in its list."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("demo"),
        QStringLiteral("Start a virtual board inside the program and put its device first in the "
                       "port list, selected: \"Verbinden\" then reads it, and it stores what is written.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("port"),
        QStringLiteral("Add a serial device the system does not list (e.g. /dev/serial/by-id/..., "
                       "a socat link) to the port list; repeatable, the first is selected at start."),
        QStringLiteral("name")));
}

void Print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

QString ParseCommandLine(const QStringList &arguments, CommandLineOptions &options)
{
    QCommandLineParser parser;
    DescribeOptions(parser);
    const bool understood = parser.parse(arguments);
    options.help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    options.version = parser.isSet(QStringLiteral("version"));
    options.demo = parser.isSet(QStringLiteral("demo"));
    options.ports = parser.values(QStringLiteral("port"));
    if (!understood)
        return parser.errorText();
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    for (const QString &port : std::as_const(options.ports)) {
        if (port.isEmpty())
            return QStringLiteral("--port needs a device name.");
    }
    return {};
}

QString CommandLineHelp()
{
    QCommandLineParser parser;
    DescribeOptions(parser);
    return parser.helpText();
}

QString ProgramVersionLine()
{
    return QCoreApplication::applicationName() + u' ' + QStringLiteral(DRIVERSETTING_VERSION);
}

int AnswerCommandLine(const QStringList &arguments, CommandLineOptions &options)
{
    const QString problem = ParseCommandLine(arguments, options);
    if (!problem.isEmpty()) {
        Print(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + problem + QStringLiteral("\n\n")
                          + CommandLineHelp());
        return 2;
    }
    if (options.help) {
        // Qt prints the usage (with its own options for --help-all) and
        // ends the program with exit code 0.
        QCommandLineParser parser;
        DescribeOptions(parser);
        parser.process(arguments);
    }
    if (options.version) {
        Print(stdout, ProgramVersionLine() + u'\n');
        return 0;
    }
    return -1;
}
