/*
 * Turns the command line into a running demo board and a list of port names, then puts those names
 * into the settings window. prepareStartExtras must run first, since the demo board has a device
 * path only once it has started; offerExtraPorts takes the finished list.
 */
#include "app/start_extras.h"

#include "ui/settings_window.h"

#include <QComboBox>

virtualboard::Options demoBoardOptions()
{
    virtualboard::Options options;
    options.id = "Virtual board (built-in demo, no hardware)";
    options.resistor = "0.15";
    // spreadCycle with the driver on, 16 microsteps with interpolation.
    options.words = {0x0901B4, 0x0D0A14, 0x0E9340, 0x000204, 0x0A8202, 0x0D0A08};
    options.paced = true;
    return options;
}

bool prepareStartExtras(const CommandLineOptions &options, StartExtras &extras, QString &problem)
{
    extras.portNames.clear();
    if (options.demo) {
        extras.demoBoard = std::make_unique<virtualboard::VirtualBoard>(demoBoardOptions());
        if (!extras.demoBoard->start()) {
            problem = QStringLiteral("--demo needs a pseudo-terminal for its virtual board, and this system "
                                     "gives none (%1).")
                          .arg(QString::fromStdString(extras.demoBoard->error()));
            extras.demoBoard.reset();
            return false;
        }
        extras.portNames << QString::fromStdString(extras.demoBoard->slavePath());
    }
    for (const QString &name : options.ports) {
        // A port given twice, or one equal to the demo board's path, keeps only its first place.
        if (!extras.portNames.contains(name))
            extras.portNames << name;
    }
    return true;
}

void offerExtraPorts(SettingsWindow &form, const QStringList &names)
{
    if (names.isEmpty())
        return;
    form.setExtraPortNames(names);
    // Index 0 is the first extra name only after the names are set, hence the order.
    if (auto *ports = form.findChild<QComboBox *>(QStringLiteral("portComboBox")))
        ports->setCurrentIndex(0);
}
