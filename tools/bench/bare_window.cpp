// The reference of the start-up benchmark: an empty Qt widget window of the
// settings window's size, shown the same way, with the same probe.

#include "shown_probe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    ShownProbe probe;
    QApplication app(argc, argv);
    app.installEventFilter(&probe);
    QWidget window;
    window.resize(610, 414);
    window.show();
    return app.exec();
}
