#include "ui/messages.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QString BoxTitle()
{
    const QWidget *window = QApplication::activeWindow();
    return window ? window->windowTitle() : QApplication::applicationDisplayName();
}

}  // namespace

void ShowMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, BoxTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void ShowErrorReport(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, BoxTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setInformativeText(QStringLiteral("OK continues, Cancel ends the program."));
    box.setDefaultButton(QMessageBox::Ok);
    if (box.exec() == QMessageBox::Cancel)
        QCoreApplication::exit(1);
}
