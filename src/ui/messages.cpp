#include "ui/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

namespace {

QString BoxTitle()
{
    const QWidget *window = QApplication::activeWindow();
    return window ? window->windowTitle() : QApplication::applicationDisplayName();
}

std::function<void(const QString &)> g_messageSink;

bool g_boxOpen = false;
QStringList g_waiting;   // messages that came while a box was open

// Runs one box; the messages that came meanwhile follow it, one by one.
template <typename Box>
void RunBox(Box &&box)
{
    g_boxOpen = true;
    box();
    while (!g_waiting.isEmpty()) {
        const QString text = g_waiting.takeFirst();
        QMessageBox next(QMessageBox::NoIcon, BoxTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
        next.exec();
    }
    g_boxOpen = false;
}

}  // namespace

bool MessageBoxOpen()
{
    return g_boxOpen;
}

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
    if (g_boxOpen) {
        if (!g_waiting.contains(text))
            g_waiting << text;
        return;
    }
    RunBox([&] {
        QMessageBox box(QMessageBox::NoIcon, BoxTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    });
}

void ShowErrorReport(const QString &text)
{
    if (g_boxOpen)
        return;
    RunBox([&] {
        QMessageBox box(QMessageBox::Critical, BoxTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                        QApplication::activeWindow());
        box.setInformativeText(QStringLiteral("OK continues, Cancel ends the program."));
        box.setDefaultButton(QMessageBox::Ok);
        if (box.exec() == QMessageBox::Cancel) {
            g_waiting.clear();
            QCoreApplication::exit(1);
        }
    });
}
