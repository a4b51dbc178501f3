#include "ui/messages.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QString BoxTitle()
{
    const QWidget *window = QApplication::activeWindow();
    return window ? window->windowTitle() : QApplication::applicationDisplayName();
}

std::function<void(const QString &)> g_messageSink;

}  // namespace

void SetMessageSink(std::function<void(const QString &)> sink)
{
    g_messageSink = std::move(sink);
}

void ShowMessage(const QString &text)
{
    if (g_messageSink) {
        g_messageSink(text);
        return;
    }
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
