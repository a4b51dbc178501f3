// Installing: the desktop entry and the AppStream metainfo pass their
// validators without a warning, and the Debian package that cpack builds
// holds a program that starts, dependencies found from its shared
// libraries, and a desktop entry whose Exec and Icon lead to installed
// files. A validator or packaging tool that is missing skips its part.

#include "ui/form1.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kBuildDir = QStringLiteral(BUILD_DIR);
const QString kCPack = QStringLiteral(CPACK_COMMAND);
const QString kAppId = QStringLiteral(APP_ID);
const QString kDesktopEntry = QStringLiteral(DESKTOP_ENTRY);
const QString kMetainfo = QStringLiteral(METAINFO);
const QList<int> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256};

struct Result
{
    int exitCode = -1;
    QString out;   // standard output and error together
};

Result Run(const QString &program, const QStringList &arguments, int timeoutMs = 60000,
           const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Result result;
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAll());
    return result;
}

QString MissingTool(const QStringList &tools)
{
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return {};
}

#define REQUIRE_TOOLS(...)                                                                  \
    do {                                                                                    \
        const QString missing = MissingTool({__VA_ARGS__});                                 \
        if (!missing.isEmpty())                                                             \
            QSKIP(qPrintable(missing + " is not installed"));                               \
    } while (false)

// Both validators, as strict as they go: no line of output at all, which
// means no error, warning, hint or pedantic note.
void Validate(const QString &desktopEntry, const QString &metainfo)
{
    const Result desktop = Run("desktop-file-validate", {desktopEntry});
    QVERIFY2(desktop.exitCode == 0 && desktop.out.trimmed().isEmpty(), qPrintable(desktop.out));
    const Result appstream = Run("appstreamcli", {"validate", "--no-net", "--pedantic", metainfo});
    QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.out));
    QVERIFY2(!appstream.out.contains(QRegularExpression("^[EWIP]: ", QRegularExpression::MultilineOption)),
             qPrintable(appstream.out));
}

}  // namespace

class PackageTest : public QObject
{
    Q_OBJECT

private slots:
    void desktopEntryAndMetainfoValidate()
    {
        REQUIRE_TOOLS("desktop-file-validate", "appstreamcli");
        Validate(kDesktopEntry, kMetainfo);
    }

    void debianPackage()
    {
        REQUIRE_TOOLS("dpkg-deb", "dpkg-shlibdeps", "file");
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const Result cpack = Run(kCPack, {"-G", "DEB", "--config", kBuildDir + "/CPackConfig.cmake", "-B",
                                          scratch.path()}, 180000);
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out));
        const QStringList debs = QDir(scratch.path()).entryList({"*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        const QString deb = scratch.filePath(debs.first());

        // Dependencies found from the shared libraries the programs link.
        const QString depends = Run("dpkg-deb", {"-f", deb, "Depends"}).out;
        for (const char *library : {"libc6 ", "libqt6core6 ", "libqt6gui6 ", "libqt6widgets6 ", "libqt6serialport6 "})
            QVERIFY2(depends.contains(QLatin1String(library) + "(>= "), qPrintable(depends));

        const QString root = scratch.filePath("root");
        const Result extract = Run("dpkg-deb", {"-x", deb, root});
        QVERIFY2(extract.exitCode == 0, qPrintable(extract.out));

        // The installed program starts and knows its version, which the
        // metainfo's newest release names.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", scratch.path());
        const Result version = Run(root + "/usr/bin/tmc262-driver-setting", {"--version"}, 10000, env);
        QCOMPARE(version.exitCode, 0);
        const QRegularExpressionMatch versionLine =
            QRegularExpression("^tmc262-driver-setting (\\d+\\.\\d+)\n$").match(version.out);
        QVERIFY2(versionLine.hasMatch(), qPrintable(version.out));
        QCOMPARE(Run(root + "/usr/bin/tmc262-virtual-board", {"--help"}).exitCode, 0);

        const QString metainfo = root + "/usr/share/metainfo/" + kAppId + ".metainfo.xml";
        QFile metainfoFile(metainfo);
        QVERIFY(metainfoFile.open(QIODevice::ReadOnly));
        const QString newestRelease = QRegularExpression("<release version=\"([^\"]+)\"")
                                          .match(QString::fromUtf8(metainfoFile.readAll()))
                                          .captured(1);
        QCOMPARE(newestRelease, versionLine.captured(1));

        // The desktop entry leads to the installed program and icon.
        const QString desktopEntry = root + "/usr/share/applications/" + kAppId + ".desktop";
        QSettings entry(desktopEntry, QSettings::IniFormat);
        entry.beginGroup("Desktop Entry");
        const QString exec = entry.value("Exec").toString().section(u' ', 0, 0);
        QVERIFY(!exec.isEmpty());
        const QString program = exec.startsWith(u'/') ? root + exec : root + "/usr/bin/" + exec;
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        const QString icon = entry.value("Icon").toString();
        QCOMPARE(icon, kAppId);
        // Every size is the window's own icon, pixel for pixel.
        for (int size : kIconSizes) {
            const QString file = QStringLiteral("%1/usr/share/icons/hicolor/%2x%2/apps/%3.png").arg(root).arg(size).arg(icon);
            const QImage image(file);
            QVERIFY2(!image.isNull(), qPrintable(file));
            QVERIFY2(image.convertToFormat(QImage::Format_ARGB32) == DriverIconImage(size).convertToFormat(QImage::Format_ARGB32),
                     qPrintable(file));
        }

        if (MissingTool({"desktop-file-validate", "appstreamcli"}).isEmpty()) {
            Validate(desktopEntry, metainfo);
            const Result tree = Run("appstreamcli", {"validate-tree", "--no-net", "--pedantic", root});
            QVERIFY2(tree.exitCode == 0
                         && !tree.out.contains(QRegularExpression("^[EWIP]: ", QRegularExpression::MultilineOption)),
                     qPrintable(tree.out));
        }
    }
};

QTEST_MAIN(PackageTest)
#include "test_package.moc"
