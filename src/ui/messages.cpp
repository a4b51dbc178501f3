#include "ui/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace {

// The program's name (the window's title holds a file's name too).
QString boxTitle()
{
    return QApplication::applicationDisplayName();
}

std::function<void(const QString &)> g_messageSink;

bool g_boxOpen = false;
QList<std::pair<QString, QString>> g_waiting;   // messages (text, detail) that came while a box was open

// Runs one box; the messages that came meanwhile follow it, one by one.
template <typename Box>
void runBox(Box &&box)
{
    g_boxOpen = true;
    box();
    while (!g_waiting.isEmpty()) {
        const auto [text, detail] = g_waiting.takeFirst();
        QMessageBox next(QMessageBox::NoIcon, boxTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
        next.setInformativeText(detail);
        next.exec();
    }
    g_boxOpen = false;
}

}  // namespace

bool messageBoxOpen()
{
    return g_boxOpen;
}

void setMessageSink(std::function<void(const QString &)> sink)
{
    g_messageSink = std::move(sink);
}

bool hasMessageSink()
{
    return bool(g_messageSink);
}

void showMessage(const QString &text, const QString &detail)
{
    if (g_messageSink) {
        g_messageSink(text);
        return;
    }
    if (g_boxOpen) {
        if (!g_waiting.contains(std::pair(text, detail)))
            g_waiting.append({text, detail});
        return;
    }
    runBox([&] {
        QMessageBox box(QMessageBox::NoIcon, boxTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.setInformativeText(detail);
        box.exec();
    });
}

QMessageBox::StandardButton ask(const QString &text, const QString &detail,
                                const QList<std::pair<QMessageBox::StandardButton, QString>> &buttons)
{
    auto answer = QMessageBox::Cancel;
    runBox([&] {
        QMessageBox box(QMessageBox::Question, boxTitle(), text, QMessageBox::NoButton, QApplication::activeWindow());
        box.setInformativeText(detail);
        for (const auto &[button, caption] : buttons)
            box.addButton(button)->setText(caption);
        box.setDefaultButton(buttons.first().first);
        box.setEscapeButton(QMessageBox::Cancel);
        const int pressed = box.exec();
        answer = pressed == QMessageBox::Escape ? QMessageBox::Cancel : static_cast<QMessageBox::StandardButton>(pressed);
    });
    return answer;
}

void showErrorReport(const QString &text)
{
    if (g_messageSink) {
        g_messageSink(text);
        return;
    }
    if (g_boxOpen)
        return;
    runBox([&] {
        QMessageBox box(QMessageBox::Critical, boxTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                        QApplication::activeWindow());
        box.setInformativeText(QStringLiteral("OK continues, Cancel ends the program."));
        box.setDefaultButton(QMessageBox::Ok);
        if (box.exec() == QMessageBox::Cancel) {
            g_waiting.clear();
            QCoreApplication::exit(1);
        }
    });
}
