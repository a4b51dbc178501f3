// The settings window started exactly as the program starts it (see
// src/app/main.cpp), with the start-up benchmark's probe added.

#include "shown_probe.h"
#include "ui/settings_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ShownProbe probe;
    QApplication app(argc, argv);
    app.installEventFilter(&probe);
    QApplication::setApplicationDisplayName(QStringLiteral("TMC262 Driver Setting"));
    SettingsWindow form;
    form.show();
    return app.exec();
}
