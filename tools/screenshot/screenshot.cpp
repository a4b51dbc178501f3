// Renders the settings window to a PNG without a display:
//   QT_QPA_PLATFORM=offscreen window-screenshot OUT.png [W0 W1 W2 W3 W4 W5 [ID]]
// With six hexadecimal words, the window is shown as after a read of them
// (and of the board identification ID), the reply handed to the window as a
// board sends it.
//
// The window as a person uses it, connected to the built-in board:
//   window-screenshot --demo OUT.png [CONTROL=VALUE]... [--write | --close]
// connects, reads the board, makes the edits as a user makes them (a spin
// box's value, a list's item, 1/0 for a check box) and, with --write,
// writes the settings back, each step awaited; the board's boxes are taken
// as answered. With --close, the picture is the question the window asks
// when it is closed then (answered Cancel).
//   window-screenshot --current OUT.png DRIVE [HOLD]
// the motor current dialog over that window, the currents typed in.
//   window-screenshot --tune OUT.png SUPPLY RESISTANCE INDUCTANCE CURRENT [SENSE_RESISTOR]
// "Tune from Motor..." over that window (its sense resistor set first, when
// given), the motor typed in, with its plot.
//   window-screenshot --menu OUT.png [MENU]
// the start-up window with its File menu (or the menu MENU: "Settings") open.

#include "app/start_extras.h"
#include "ui/motor_current_dialog.h"
#include "ui/settings_window.h"
#include "ui/tune_dialog.h"
#include "ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs the event loop until the window's exchange has ended.
bool awaitIdle(const SettingsWindow &form)
{
    QDeadlineTimer deadline(10000);
    while (form.isBusy() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return !form.isBusy();
}

bool edit(SettingsWindow &form, const QString &edit)
{
    const QString name = edit.section(u'=', 0, 0);
    const int value = edit.section(u'=', 1).toInt();
    QObject *control = form.findChild<QObject *>(name);
    if (auto *list = qobject_cast<QComboBox *>(control)) {
        list->setCurrentIndex(value);
        emit list->activated(value);
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        spin->setValue(value);
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        check->setChecked(value != 0);
    } else {
        return false;
    }
    return true;
}

int fail(const char *what)
{
    std::fprintf(stderr, "window-screenshot: %s\n", what);
    return 1;
}

// A control of the window by its name in the layout.
template <typename T>
T *control(const SettingsWindow &form, const char *name)
{
    T *child = form.findChild<T *>(QLatin1String(name));
    if (!child) {
        std::fprintf(stderr, "window-screenshot: the window holds no %s\n", name);
        std::exit(1);
    }
    return child;
}

// Closes the window and takes the picture of the question it asks, which is
// then answered Cancel.
int closeQuestion(SettingsWindow &form, const QString &out)
{
    bool saved = false;
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        asked = true;
        saved = box->grab().save(out);
        box->button(QMessageBox::Cancel)->click();
    });
    poll.start(10);
    form.close();
    if (!asked)
        return fail("the window closed without a question");
    return saved ? 0 : fail("cannot write the picture");
}

int demo(const QStringList &args)
{
    const bool current = args[1] == QStringLiteral("--current");
    const bool tune = args[1] == QStringLiteral("--tune");
    const QString out = args.value(2);
    StartExtras extras;
    QString problem;
    CommandLineOptions options;
    options.demo = true;
    if (out.isEmpty() || !prepareStartExtras(options, extras, problem))
        return fail("no picture without a built-in board");
    setMessageSink([](const QString &) {});
    SettingsWindow form;
    offerExtraPorts(form, extras.portNames);
    form.show();
    control<QPushButton>(form, "connectButton")->click();
    if (!awaitIdle(form))
        return fail("the board was not read");
    if (current) {
        MotorCurrentDialog dialog(form.settings(), &form);
        dialog.findChild<QLineEdit *>(QStringLiteral("DriveCurrent"))->setText(args.value(3));
        dialog.findChild<QLineEdit *>(QStringLiteral("HoldCurrent"))->setText(args.value(4));
        dialog.show();
        QApplication::processEvents();
        return dialog.grab().save(out) ? 0 : fail("cannot write the picture");
    }
    if (tune) {
        if (args.size() > 7) {
            control<QDoubleSpinBox>(form, "senseResistorSpinBox")->setValue(args[7].toDouble());
        }
        TuneDialog dialog(form.settings(), &form);
        const char *fields[] = {"Supply", "Resistance", "Inductance", "RatedCurrent"};
        for (int k = 0; k < 4; ++k)
            dialog.findChild<QLineEdit *>(QLatin1String(fields[k]))->setText(args.value(3 + k));
        dialog.show();
        QApplication::processEvents();
        return dialog.grab().save(out) ? 0 : fail("cannot write the picture");
    }
    for (const QString &arg : args.mid(3)) {
        if (arg == QStringLiteral("--close")) {
            return closeQuestion(form, out);
        } else if (arg == QStringLiteral("--write")) {
            control<QPushButton>(form, "writeButton")->click();
            if (!awaitIdle(form))
                return fail("the board did not confirm the write");
        } else if (!edit(form, arg)) {
            return fail("not an edit of a control");
        }
    }
    QApplication::processEvents();
    return form.grab().save(out) ? 0 : fail("cannot write the picture");
}

// The start-up window with a menu open over it: the first, or the one whose
// title, without its shortcut's &, is given.
int menuOpen(const QString &out, const QString &title)
{
    SettingsWindow form;
    form.show();
    QAction *file = form.menuBar()->actions().value(0);
    for (QAction *menu : form.menuBar()->actions())
        if (!title.isEmpty() && QString(menu->text()).remove(u'&') == title)
            file = menu;
    if (!file || !file->menu())
        return fail("no such menu");
    form.menuBar()->setActiveAction(file);
    QDeadlineTimer deadline(10000);
    while (!file->menu()->isVisible() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!file->menu()->isVisible())
        return fail("the menu did not open");
    QApplication::processEvents();
    QPixmap picture = form.grab();
    QPainter(&picture).drawPixmap(form.mapFromGlobal(file->menu()->pos()), file->menu()->grab());
    return picture.save(out) ? 0 : fail("cannot write the picture");
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() > 1 && (args[1] == QStringLiteral("--demo") || args[1] == QStringLiteral("--current")
                          || args[1] == QStringLiteral("--tune")))
        return demo(args);
    if ((args.size() == 3 || args.size() == 4) && args[1] == QStringLiteral("--menu"))
        return menuOpen(args[2], args.value(3));
    if (args.size() != 2 && args.size() != 2 + WordCount && args.size() != 3 + WordCount) {
        std::fprintf(stderr,
                     "usage: %s OUT.png [W0 W1 W2 W3 W4 W5 [ID]]\n"
                     "       %s --demo OUT.png [CONTROL=VALUE]... [--write | --close]\n"
                     "       %s --current OUT.png DRIVE [HOLD]\n"
                     "       %s --tune OUT.png SUPPLY RESISTANCE INDUCTANCE CURRENT [SENSE_RESISTOR]\n"
                     "       %s --menu OUT.png [MENU]\n",
                     qPrintable(args.value(0)), qPrintable(args.value(0)), qPrintable(args.value(0)),
                     qPrintable(args.value(0)), qPrintable(args.value(0)));
        return 2;
    }
    SettingsWindow form;
    form.show();
    if (args.size() > 2) {
        // The reply to a read request: the identification, the sense
        // resistor the window holds, the words, OK.
        const DriverSettings held = form.currentSettings();
        const QByteArray id = args.size() == 3 + WordCount ? args.last().toUtf8() : held.identification;
        QList<QByteArray> reply{"ID:" + id, "RS:" + QByteArray::fromStdString(held.senseResistor.text())};
        for (int i = 0; i < WordCount; ++i) {
            bool ok = false;
            const uint word = args[2 + i].toUInt(&ok, 16);
            if (!ok) {
                std::fprintf(stderr, "not a hexadecimal word: %s\n", qPrintable(args[2 + i]));
                return 2;
            }
            reply << "#" + QByteArray::number(i) + ':' + QByteArray::number(word, 16).toUpper().rightJustified(6, '0');
        }
        reply << "OK";
        setMessageSink([](const QString &) {});
        form.expectReplies(true);
        bool read = false;
        for (const QByteArray &line : reply)
            read = form.handleReplyLine(line);
        if (!read)
            return fail("the words were not read");
    }
    QApplication::processEvents();
    if (!form.grab().save(args[1])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
