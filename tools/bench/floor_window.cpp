// The floor of the start-up benchmark: the settings window's controls,
// built from the same layout resource (with the status bar's four panels),
// in the toolkit's default font, and nothing else: no window font, no
// pixel font heights, no colours, no start-up handler. Shown the same way,
// with the same probe.

#include "shown_probe.h"
#include "ui/settings_window.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>

int main(int argc, char *argv[])
{
    ShownProbe probe;
    QApplication app(argc, argv);
    app.installEventFilter(&probe);
    QApplication::setApplicationDisplayName(QStringLiteral("TMC262 Driver Setting"));
    QWidget window;
    Ui::SettingsWindow controls;
    controls.setupUi(&window);
    for (int x : {0, 150, 350, 550})
        (new QLabel(controls.statusBar))->move(x, 0);
    window.setFixedSize(610, 414);
    window.show();
    return app.exec();
}
