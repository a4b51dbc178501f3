// The real program on a real X display: `tmc262-driver-setting --demo`
// under Xvfb, "Verbinden" clicked with xdotool as a person would, the
// announcement box answered with the Return key, and the window's pixels
// (screenshots taken by ImageMagick's import) compared region by region with
// the same window rendered in this process on the same display: once in its
// start state, once after connecting to a board like the built-in one. And
// a settings file dragged from this process onto the program's BOARD ID box
// by the display's own drag-and-drop, and the mouse wheel over its controls.
//
// The test starts its own Xvfb before the application connects to it. When
// Xvfb, xdotool or import is missing it exits with 77, which CTest reports
// as skipped. The screenshot of the connected window is kept as
// display-demo-connected.png in the working directory (the README's picture),
// that of the window after the drop as display-drop-on-board-id.png.

#include "app/start_extras.h"
#include "settings/settings_file.h"
#include "support/board_fixture.h"
#include "support/window_controls.h"
#include "ui/settings_window.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Program = QStringLiteral(DRIVER_SETTING_PROGRAM);
const char *const Tools[] = {"Xvfb", "xdotool", "import"};

// Runs a tool to its end; its standard output, or a null array when it
// failed or took longer than timeoutMs. What it reports goes to the test's log.
QByteArray run(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

// The program's windows that are shown, as X window ids.
QStringList shownWindows(qint64 pid)
{
    const QByteArray out = run(QStringLiteral("xdotool"),
                               {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "."});
    return QString::fromLatin1(out).split(u'\n', Qt::SkipEmptyParts);
}

// The program itself, started with what it remembers in a folder of its
// own (a person's settings stay as they are); ended when this goes.
class StartedProgram
{
public:
    explicit StartedProgram(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(Program, arguments);
    }
    ~StartedProgram()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Its windows on the display.
    QStringList windows() const { return shownWindows(m_process.processId()); }
    // Its one window once it has shown it; empty when it shows none.
    QString awaitWindow()
    {
        QStringList shown;
        if (!m_process.waitForStarted() || !waitUntil([&] { return (shown = windows()).size() == 1; }, 10000))
            return {};
        return shown.first();
    }

private:
    QTemporaryDir m_config;
    QProcess m_process;
};

QImage screenshot(const QString &window)
{
    return QImage::fromData(run(QStringLiteral("import"), {"-window", window, "png:-"}), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

QImage rendering(QWidget &window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The same pixels in the area (colour space and other metadata aside).
bool samePixels(const QImage &a, const QImage &b, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    }
    return true;
}

QRect areaOf(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The regions compared: the menu bar, the status bar and every widget
// directly on the layout's form, by name.
QList<QWidget *> regions(SettingsWindow &form)
{
    QList<QWidget *> regions;
    for (const QWidget *parent : {static_cast<QWidget *>(&form), form.centralWidget()}) {
        for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!w->objectName().isEmpty() && w != form.centralWidget() && w->isVisibleTo(&form))
                regions << w;
        }
    }
    return regions;
}

// The port list shows a device name that differs between two boards; it is
// blanked in both pictures before they are compared.
QImage withoutPortName(QImage image, SettingsWindow &form)
{
    const WindowControls c(form);
    QPainter(&image).fillRect(areaOf(c.portComboBox, &form), Qt::black);
    return image;
}

// Names of the regions (with the controls inside them) whose pixels differ.
QStringList differingRegions(const QImage &seen, const QImage &expected, SettingsWindow &form)
{
    const QImage a = withoutPortName(seen, form);
    const QImage b = withoutPortName(expected, form);
    QStringList names;
    if (a.size() != b.size())
        return {QStringLiteral("window size %1x%2, not %3x%4")
                    .arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height())};
    for (QWidget *region : regions(form)) {
        const QRect area = areaOf(region, &form);
        if (samePixels(a, b, area))
            continue;
        QStringList inside;
        for (QWidget *w : region->findChildren<QWidget *>()) {
            const QRect part = areaOf(w, &form);
            if (!w->objectName().isEmpty() && w->isVisibleTo(&form) && !samePixels(a, b, part))
                inside << w->objectName();
        }
        names << region->objectName() + (inside.isEmpty() ? QString() : " (" + inside.join(", ") + ")");
    }
    return names;
}

// Takes screenshots until one matches the expected picture; the last one.
QImage awaitPicture(const QString &window, const QImage &expected, SettingsWindow &form, int timeoutMs)
{
    QImage shot;
    waitUntil([&] {
        shot = screenshot(window);
        return !shot.isNull() && differingRegions(shot, expected, form).isEmpty();
    }, timeoutMs);
    return shot;
}

// Drags `file` from `source`, a small window of this process, and drops it
// at `at` in the X window `target`, as a file manager does (which offers
// the file's URL as text too): the button pressed over the source, the
// pointer moved onto the target, the button released once the target has
// said that it takes the drop. The drop's action; none when the target
// never took it. The target asks the source for the file's URL once the
// drop has been made: the source lives on until then.
Qt::DropAction dragFile(QWidget &source, const QString &file, const QString &target, QPoint at)
{
    source.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    source.setGeometry(0, 0, 40, 40);
    source.show();
    if (!QTest::qWaitForWindowExposed(&source))
        return Qt::IgnoreAction;
    const QString sourceWindow = QString::number(source.winId());
    if (run("xdotool", {"mousemove", "--sync", "--window", sourceWindow, "20", "20", "mousedown", "1"}).isNull()
        || !waitUntil([] { return QGuiApplication::mouseButtons() & Qt::LeftButton; }, 5000))
        return Qt::IgnoreAction;
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    data->setText(QUrl::fromLocalFile(file).toString());
    auto *drag = new QDrag(&source);
    drag->setMimeData(data);
    // The pointer's moves and the release run beside the drag's own loop;
    // what they do ends with `hand`.
    QProcess hand;
    bool released = false;
    const auto release = [&] {
        if (released)
            return;
        released = true;
        hand.waitForFinished();
        hand.start(QStringLiteral("xdotool"), {"mouseup", "1"});
    };
    QObject::connect(drag, &QDrag::actionChanged, &hand, [&](Qt::DropAction action) {
        if (action == Qt::CopyAction)
            release();
    });
    QTimer::singleShot(0, &hand, [&] {
        hand.start(QStringLiteral("xdotool"), {"mousemove", "--window", target, QString::number(at.x() - 2),
                                               QString::number(at.y()), "mousemove", "--window", target,
                                               QString::number(at.x()), QString::number(at.y())});
    });
    QTimer::singleShot(10000, &hand, release);   // a target that never takes it
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    hand.waitForFinished();
    return action;
}

}  // namespace

class DisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void demoReadThroughTheDisplay()
    {
        // What the window looks like at start, and after a read of a board
        // like the built-in one, rendered here on the same display.
        QImage startPicture;
        {
            SettingsWindow start;
            start.show();
            QVERIFY(QTest::qWaitForWindowExposed(&start));
            startPicture = rendering(start);
        }
        virtualboard::Options demo = demoBoardOptions();
        demo.paced = false;
        BoardFixture reference(demo);
        QVERIFY(reference.started);
        SettingsWindow &form = reference.form;   // also the map of the regions
        const WindowControls &c = reference.controls;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        reference.connect();
        QVERIFY(reference.waitIdle());
        QVERIFY(waitUntil([&] { return form.session().replyState().boardFound; }, 5000));
        QCOMPARE(reference.answers.texts(),
                 QStringList{"BOARD  Virtual board (built-in demo, no hardware)  found"});
        const QImage readPicture = rendering(form);
        form.hide();
        // The read shows in the identification and in every settings group.
        const QStringList changed = differingRegions(readPicture, startPicture, form);
        for (const char *name : {"boardIdEdit", "portGroup", "currentGroup", "chopperGroup", "resolutionGroup", "stallGuardGroup",
                                 "slopeGroup"})
            QVERIFY2(changed.filter(QRegularExpression(QStringLiteral("^%1\\b").arg(name))).size() == 1, name);

        // The program itself.
        StartedProgram program({"--demo"});
        const QString window = program.awaitWindow();
        QVERIFY2(!window.isEmpty(), "the program shows no window");
        QStringList windows;

        QImage shot = awaitPicture(window, startPicture, form, 5000);
        QVERIFY2(differingRegions(shot, startPicture, form).isEmpty(),
                 qPrintable("at start: " + differingRegions(shot, startPicture, form).join("; ")));

        // A click on "Verbinden"; the board's announcement opens a box,
        // which a person closes with the Return key.
        const QPoint button = c.connectButton->mapTo(&form, c.connectButton->rect().center());
        QVERIFY(!run("xdotool", {"mousemove", "--window", window, QString::number(button.x()),
                                 QString::number(button.y()), "click", "1", "mousemove", "0", "0"}).isNull());
        QVERIFY2(waitUntil([&] { return (windows = program.windows()).size() == 2; }, 10000),
                 "no announcement box");
        windows.removeAll(window);
        // The box's title is the program's display name.
        QCOMPARE(QString::fromUtf8(run("xdotool", {"getwindowname", windows.first()})).trimmed(),
                 QStringLiteral("TMC262 Driver Setting"));
        // A box that has just been mapped may not take the key yet: as a
        // person would, press Return again while it stays open. A key that
        // did close it may be seen late on a busy machine; focusing the box
        // then fails because it is gone, which is no fault.
        const auto boxClosed = [&] { return program.windows().size() == 1; };
        bool closed = false;
        for (int attempt = 0; attempt < 8 && !closed; ++attempt) {
            if (!(closed = boxClosed())) {
                run("xdotool", {"windowfocus", "--sync", windows.first(), "key", "Return"}, 3000);
                closed = waitUntil(boxClosed, 2000);
            }
        }
        QVERIFY2(closed, "the announcement box stays open");

        shot = awaitPicture(window, readPicture, form, 5000);
        shot.save(QStringLiteral("display-demo-connected.png"));
        // The status bar shows the port and the time of the read, which are
        // the program's own; the reference's are others.
        QStringList differing = differingRegions(shot, readPicture, form);
        differing.removeIf([](const QString &region) { return region.startsWith(QLatin1String("statusBar")); });
        QVERIFY2(differing.isEmpty(), qPrintable("after the read: " + differing.join("; ")));
    }

    // A file dropped by the real drag-and-drop of the display on the BOARD
    // ID box opens it, as File > Open does: the box shows the file's
    // identification, not its path, and the title names the file without a
    // mark of changes. The wheel over a box or a list without the focus
    // then changes nothing; with the focus, it steps. What the program
    // holds is what Ctrl+S saves back into the file. The picture of the
    // window after the drop is kept as display-drop-on-board-id.png.
    void fileDroppedOnTheBoardIdBox()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("o1.tmc262"));
        // Drive scale 8, 16 microsteps.
        const DriverSettings dropped{"Y axis", SenseResistor::fromOhms(0.1, '.'),
                                     {0x095A93, 0x0D1F08, 0x0EF340, 0x000204, 0x0A8202, 0x0D1F04}};
        QVERIFY(saveSettingsFile(file, dropped));
        // The program's window as it should look once the file is open,
        // rendered here on the same display.
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.openSettings(file));
        const QImage openedPicture = rendering(form);
        form.hide();

        StartedProgram program({});
        const QString window = program.awaitWindow();
        QVERIFY2(!window.isEmpty(), "the program shows no window");
        const auto title = [&] { return QString::fromUtf8(run("xdotool", {"getwindowname", window})).trimmed(); };
        const auto middleOf = [&](QWidget *control) { return control->mapTo(&form, control->rect().center()); };

        QWidget source;
        QCOMPARE(dragFile(source, file, window, middleOf(c.boardIdEdit)), Qt::CopyAction);
        QVERIFY2(waitUntil([&] { return title().startsWith(QStringLiteral("o1.tmc262 - ")); }, 5000), qPrintable(title()));
        QVERIFY2(!title().contains(u'*'), qPrintable(title()));
        QVERIFY(!run("xdotool", {"mousemove", "0", "0"}).isNull());
        QImage shot = awaitPicture(window, openedPicture, form, 5000);
        shot.save(QStringLiteral("display-drop-on-board-id.png"));
        QVERIFY2(differingRegions(shot, openedPicture, form).isEmpty(),
                 qPrintable("after the drop: " + differingRegions(shot, openedPicture, form).join("; ")));

        // Ctrl+S saves what the program holds into the file, which is taken
        // away first: the file is there again once the program has handled
        // every event before the keys.
        const auto saved = [&](const QStringList &gestures) -> std::optional<DriverSettings> {
            if (!QFile::remove(file))
                return std::nullopt;
            // The window has the keyboard, as a window a person works in does.
            const QStringList arguments = QStringList{"windowfocus", "--sync", window} + gestures
                                          + QStringList{"key", "ctrl+s"};
            if (run("xdotool", arguments).isNull() || !waitUntil([&] { return QFile::exists(file); }, 5000))
                return std::nullopt;
            return readSettingsFile(file);
        };
        const auto over = [&](QWidget *control) {
            const QPoint p = control->mapTo(&form, QPoint(6, control->height() / 2));
            return QStringList{"mousemove", "--window", window, QString::number(p.x()), QString::number(p.y())};
        };
        // Up over the drive scale, down over the resolution list, the focus
        // where it was.
        std::optional<DriverSettings> now = saved(over(c.driveScaleSpinBox) + QStringList{"click", "4", "click", "4"}
                                                  + over(c.resolutionComboBox) + QStringList{"click", "5"});
        QVERIFY(now);
        QCOMPARE(*now, dropped);
        // A click gives the drive scale the focus: the wheel steps it.
        now = saved(over(c.driveScaleSpinBox) + QStringList{"click", "1", "click", "4"});
        QVERIFY(now);
        QCOMPARE(now->words[1] & 0x1F, 9);
    }
};

// Xvfb is started before the application connects to a display.
int main(int argc, char *argv[])
{
    for (const char *tool : Tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::printf("SKIP: %s is not installed (Debian: xvfb, xdotool, imagemagick)\n", tool);
            return 77;
        }
    }
    int displayPipe[2];
    if (pipe(displayPipe) != 0)
        return 1;
    const pid_t xvfb = fork();
    if (xvfb == 0) {
        close(displayPipe[0]);
        const std::string fd = std::to_string(displayPipe[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(displayPipe[1]);
    std::string display;
    char c;
    while (read(displayPipe[0], &c, 1) == 1 && c != '\n')
        display.push_back(c);
    close(displayPipe[0]);
    int result = 1;
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
    } else {
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        QApplication app(argc, argv);
        DisplayTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return result;
}

#include "test_display.moc"
