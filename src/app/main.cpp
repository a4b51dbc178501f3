// TMC262 Driver Setting: configures a TMC262 stepper driver board over a
// serial line.

#include "ui/form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("TMC262 Driver Setting"));
    TForm1 form;   // builds the controls and runs FormCreate
    Form1 = &form;
    form.show();
    return app.exec();
}
