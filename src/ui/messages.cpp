#include "ui/messages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <algorithm>

namespace {

// The program's name (the window's title holds a file's name too).
// A box is at least as wide as its title bar needs (widenForTitle): a short
// text would make the desktop cut the title ("T…62 Driver Setting").
QString boxTitle()
{
    return QApplication::applicationDisplayName();
}

std::function<void(const QString &)> g_messageSink;

struct Message {
    QString text;
    QString detail;
    MessageKind kind;
    bool operator==(const Message &) const = default;
};

bool g_boxOpen = false;
QList<Message> g_waiting;   // messages that came while a box was open

// A box at least as wide as its title bar needs: a short text would make
// the desktop cut the title ("T…62 Driver Setting"). The box sizes itself
// from its layout, so the width goes in as a spacer under its texts.
void execMessage(const Message &message)
{
    QMessageBox box(message.kind == MessageKind::Failure ? QMessageBox::Warning : QMessageBox::Information, boxTitle(),
                    message.text, QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(message.detail);
    widenForTitle(&box);
    box.exec();
}

// Runs one box; the messages that came meanwhile follow it, one by one.
template <typename Box>
void runBox(Box &&box)
{
    g_boxOpen = true;
    box();
    while (!g_waiting.isEmpty())
        execMessage(g_waiting.takeFirst());
    g_boxOpen = false;
}

}  // namespace

int titleBarWidth(const QWidget *window)
{
    // The desktop adds the program's name to a title that does not hold
    // it, after a dash. The title bar's font is the desktop's; the
    // application's, bold, stands in for it. Its icon and three buttons are
    // each about twice as wide as the text is high, and its margins about
    // that once more.
    QString title = window->windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    if (!name.isEmpty() && !title.contains(name))
        title += QStringLiteral(" \u2014 ") + name;
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 5 * 2 * metrics.height();
}

void widenForTitle(QWidget *window)
{
    // A message box sizes itself from its layout: the width goes in as a
    // spacer under its texts.
    const int width = titleBarWidth(window);
    auto *grid = qobject_cast<QMessageBox *>(window) ? qobject_cast<QGridLayout *>(window->layout()) : nullptr;
    if (grid) {
        const QMargins margins = grid->contentsMargins();
        grid->addItem(new QSpacerItem(width - margins.left() - margins.right(), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    } else {
        window->setMinimumWidth(std::max(window->minimumWidth(), width));
    }
}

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

void showMessage(const QString &text, const QString &detail, MessageKind kind)
{
    if (g_messageSink) {
        g_messageSink(text);
        return;
    }
    const Message message{text, detail, kind};
    if (g_boxOpen) {
        if (!g_waiting.contains(message))
            g_waiting.append(message);
        return;
    }
    runBox([&] { execMessage(message); });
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
        widenForTitle(&box);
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
        widenForTitle(&box);
        if (box.exec() == QMessageBox::Cancel) {
            g_waiting.clear();
            QCoreApplication::exit(1);
        }
    });
}
