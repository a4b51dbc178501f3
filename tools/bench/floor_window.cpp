// The floor of the start-up benchmark: the settings window's controls,
// built from the same layout resource as the central widget of a main
// window (with the status bar's four panels), in the toolkit's default font, and nothing else: no window font, no
// pixel font heights, no colours, no start-up handler. Shown the same way,
// with the same probe.

#include "shown_probe.h"
#include "ui_settings_window.h"   // the layout resource alone

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QStatusBar>

int main(int argc, char *argv[])
{
    ShownProbe probe;
    QApplication app(argc, argv);
    app.installEventFilter(&probe);
    QApplication::setApplicationDisplayName(QStringLiteral("TMC262 Driver Setting"));
    QMainWindow window;
    Ui::SettingsWindow controls;
    window.setCentralWidget(new QWidget);
    controls.setupUi(window.centralWidget());
    window.centralWidget()->setFixedSize(window.centralWidget()->size());
    window.statusBar()->setFixedHeight(23);
    for (int x : {0, 150, 350, 550})
        (new QLabel(window.statusBar()))->move(x, 0);
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    return app.exec();
}
