// Installing: the desktop entry and the AppStream metainfo pass their
// validators without a warning, and the Debian package that cpack builds
// holds a program that starts, dependencies found from its shared
// libraries, and a desktop entry whose Exec and Icon lead to installed
// files; lintian finds nothing to say about it, both programs have a manual
// page, and settings files open in the tool from the desktop. A validator
// or packaging tool that is missing skips its part.

#include "settings/settings_file.h"
#include "ui/settings_window.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <memory>

namespace {

const QString BuildDir = QStringLiteral(BUILD_DIR);
const QString CPack = QStringLiteral(CPACK_COMMAND);
const QString AppId = QStringLiteral(APP_ID);
const QString DesktopEntry = QStringLiteral(DESKTOP_ENTRY);
const QString Metainfo = QStringLiteral(METAINFO);
const QList<int> IconSizes{16, 22, 24, 32, 48, 64, 128, 256};
const QString SettingsType = QStringLiteral("application/x-tmc262-settings");

struct Result
{
    int exitCode = -1;
    QString out;   // standard output and error together
};

Result run(const QString &program, const QStringList &arguments, int timeoutMs = 60000,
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
void validate(const QString &desktopEntry, const QString &metainfo)
{
    const Result desktop = run("desktop-file-validate", {desktopEntry});
    QVERIFY2(desktop.exitCode == 0 && desktop.out.trimmed().isEmpty(), qPrintable(desktop.out));
    const Result appstream = run("appstreamcli", {"validate", "--no-net", "--pedantic", metainfo});
    QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.out));
    QVERIFY2(!appstream.out.contains(QRegularExpression("^[EWIP]: ", QRegularExpression::MultilineOption)),
             qPrintable(appstream.out));
}

// The desktop entry's [Desktop Entry] group.
QVariant entryValue(const QString &desktopEntry, const QString &key)
{
    QSettings entry(desktopEntry, QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    return entry.value(key);
}

// A gzipped file's text.
QString gunzipped(const QString &file)
{
    const Result text = run("gzip", {"-cd", file});
    return text.exitCode == 0 ? text.out : QString();
}

}  // namespace

// The package, built and extracted once for every test that looks into it.
#define REQUIRE_PACKAGE()                                                                   \
    do {                                                                                    \
        REQUIRE_TOOLS("dpkg-deb", "dpkg-shlibdeps", "file");                                \
        BuildPackage();                                                                     \
        if (QTest::currentTestFailed())                                                     \
            return;                                                                         \
    } while (false)

class PackageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_scratch;
    bool m_buildFailed = false;
    QString m_deb;    // the .deb file
    QString m_root;   // its contents, extracted

    void BuildPackage()
    {
        if (m_buildFailed)
            QFAIL("the package could not be built (see the first test that needed it)");
        if (m_scratch)
            return;
        m_buildFailed = true;
        m_scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(m_scratch->isValid());
        const Result cpack = run(CPack, {"-G", "DEB", "--config", BuildDir + "/CPackConfig.cmake", "-B",
                                          m_scratch->path()}, 180000);
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out));
        const QStringList debs = QDir(m_scratch->path()).entryList({"*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = m_scratch->filePath(debs.first());
        m_root = m_scratch->filePath("root");
        const Result extract = run("dpkg-deb", {"-x", m_deb, m_root});
        QVERIFY2(extract.exitCode == 0, qPrintable(extract.out));
        m_buildFailed = false;
    }

private slots:
    void desktopEntryAndMetainfoValidate()
    {
        REQUIRE_TOOLS("desktop-file-validate", "appstreamcli");
        validate(DesktopEntry, Metainfo);
    }

    void debianPackage()
    {
        REQUIRE_PACKAGE();
        const QString &deb = m_deb;
        const QString &root = m_root;

        // Dependencies found from the shared libraries the programs link.
        const QString depends = run("dpkg-deb", {"-f", deb, "Depends"}).out;
        for (const char *library : {"libc6 ", "libqt6core6 ", "libqt6gui6 ", "libqt6widgets6 ", "libqt6serialport6 "})
            QVERIFY2(depends.contains(QLatin1String(library) + "(>= "), qPrintable(depends));

        // The installed program starts and knows its version, which the
        // metainfo's newest release names.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", m_scratch->path());
        const Result version = run(root + "/usr/bin/tmc262-driver-setting", {"--version"}, 10000, env);
        QCOMPARE(version.exitCode, 0);
        const QRegularExpressionMatch versionLine =
            QRegularExpression("^tmc262-driver-setting (\\d+\\.\\d+)\n$").match(version.out);
        QVERIFY2(versionLine.hasMatch(), qPrintable(version.out));
        QCOMPARE(run(root + "/usr/bin/tmc262-virtual-board", {"--help"}).exitCode, 0);

        const QString metainfo = root + "/usr/share/metainfo/" + AppId + ".metainfo.xml";
        QFile metainfoFile(metainfo);
        QVERIFY(metainfoFile.open(QIODevice::ReadOnly));
        const QString newestRelease = QRegularExpression("<release version=\"([^\"]+)\"")
                                          .match(QString::fromUtf8(metainfoFile.readAll()))
                                          .captured(1);
        QCOMPARE(newestRelease, versionLine.captured(1));

        // The desktop entry leads to the installed program and icon.
        const QString desktopEntry = root + "/usr/share/applications/" + AppId + ".desktop";
        const QString exec = entryValue(desktopEntry, "Exec").toString().section(u' ', 0, 0);
        QVERIFY(!exec.isEmpty());
        const QString program = exec.startsWith(u'/') ? root + exec : root + "/usr/bin/" + exec;
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        const QString icon = entryValue(desktopEntry, "Icon").toString();
        QCOMPARE(icon, AppId);
        // Every size is the window's own icon, pixel for pixel.
        for (int size : IconSizes) {
            const QString file = QStringLiteral("%1/usr/share/icons/hicolor/%2x%2/apps/%3.png").arg(root).arg(size).arg(icon);
            const QImage image(file);
            QVERIFY2(!image.isNull(), qPrintable(file));
            QVERIFY2(image.convertToFormat(QImage::Format_ARGB32) == driverIconImage(size).convertToFormat(QImage::Format_ARGB32),
                     qPrintable(file));
        }

        if (MissingTool({"desktop-file-validate", "appstreamcli"}).isEmpty()) {
            validate(desktopEntry, metainfo);
            const Result tree = run("appstreamcli", {"validate-tree", "--no-net", "--pedantic", root});
            QVERIFY2(tree.exitCode == 0
                         && !tree.out.contains(QRegularExpression("^[EWIP]: ", QRegularExpression::MultilineOption)),
                     qPrintable(tree.out));
        }
    }

    // Debian's own checker, at its default level: no error, no warning.
    void lintianIsSilent()
    {
        REQUIRE_PACKAGE();
        REQUIRE_TOOLS("lintian");
        // --allow-root: as root it would refuse, or warn, before checking;
        // --no-cfg: a personal lintianrc changes nothing.
        const Result lintian = run("lintian", {"--allow-root", "--no-cfg", "--fail-on", "error,warning", m_deb},
                                   120000);
        QVERIFY2(lintian.exitCode == 0 && lintian.out.trimmed().isEmpty(), qPrintable(lintian.out));
    }

    void manualPages_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");   // one its --help lists
        // What its include file adds: sections, and words of each.
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("tool") << "tmc262-driver-setting" << "--demo"
                              << QStringList{"EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}
                              << QStringList{"A usage error", "sgcsconf_hold", "--set current=1.2", "--dump x-axis.tmc262",
                                             "tmc262-virtual-board(1)"};
        QTest::newRow("virtual board") << "tmc262-virtual-board" << "--fault" << QStringList{} << QStringList{};
    }

    // Each program's page, made from its --help, names it and its options.
    void manualPages()
    {
        QFETCH(QString, program);
        QFETCH(QString, option);
        QFETCH(QStringList, sections);
        QFETCH(QStringList, words);
        REQUIRE_PACKAGE();
        const QString page = QStringLiteral("%1/usr/share/man/man1/%2.1.gz").arg(m_root, program);
        QVERIFY2(QFileInfo::exists(page), qPrintable(page));
        QString text;
        if (MissingTool({"man"}).isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("MANWIDTH", "200");   // the NAME line unbroken
            const Result man = run("man", {"-P", "cat", "-l", page}, 30000, env);
            QVERIFY2(man.exitCode == 0, qPrintable(man.out));
            text = man.out;
            QVERIFY2(text.contains(QRegularExpression("^NAME\n\\s+" + program + " +- \\w",
                                                      QRegularExpression::MultilineOption)),
                     qPrintable(text));
            for (const QString &section : sections)
                QVERIFY2(text.contains(QRegularExpression(u'^' + section + u'$', QRegularExpression::MultilineOption)),
                         qPrintable(section + u'\n' + text));
            for (const QString &word : words)
                QVERIFY2(text.contains(word), qPrintable(word + u'\n' + text));
        } else {
            text = gunzipped(page);
            QVERIFY2(text.contains(".SH NAME\n" + program + " \\- "), qPrintable(text));
        }
        QVERIFY2(text.contains(option), qPrintable(text));
        // The version, from --version.
        const QString version = run(m_root + "/usr/bin/" + program, {"--version"}, 10000).out.trimmed();
        QVERIFY2(!version.isEmpty() && text.contains(version), qPrintable(version + "\n" + text));
    }

    // The Debian changelog names the package's version; the copyright file
    // names the authors and that no licence is chosen yet.
    void changelogAndCopyright()
    {
        REQUIRE_PACKAGE();
        const QString doc = m_root + "/usr/share/doc/tmc262-driver-setting/";
        const QString version = run("dpkg-deb", {"-f", m_deb, "Version"}).out.trimmed();
        const QString changelog = gunzipped(doc + "changelog.Debian.gz");
        QVERIFY2(changelog.startsWith("tmc262-driver-setting (" + version + ") "), qPrintable(changelog));
        QFile copyright(doc + "copyright");
        QVERIFY(copyright.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(copyright.readAll());
        QVERIFY2(text.contains("Copyright: ") && text.contains("TMC262 Driver Setting developers"), qPrintable(text));
        QVERIFY2(text.contains("No licence has been chosen"), qPrintable(text));
    }

    // The manual the Help menu opens: docs/manual.md in HTML, where the
    // program looks for it, and every picture the manual names shown: the
    // HTML's links lead, from where the HTML is, to the very files of docs/.
    void manualForTheHelpMenu()
    {
        REQUIRE_PACKAGE();
        const QString manualPath =
            QDir::cleanPath(m_root + "/usr/bin/../share/doc/tmc262-driver-setting/manual.html");
        QFile manual(manualPath);
        QVERIFY2(manual.open(QIODevice::ReadOnly), qPrintable(manualPath));
        const QString html = QString::fromUtf8(manual.readAll());
        QVERIFY(html.contains("Working in the window"));

        QFile source(QStringLiteral(MANUAL_SOURCE));
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
        const QString markdown = QString::fromUtf8(source.readAll());
        QStringList named;
        for (const auto &match : QRegularExpression("!\\[[^]]*\\]\\(([^)]+)\\)").globalMatch(markdown))
            named.append(match.captured(1));
        QVERIFY(!named.isEmpty());

        QStringList shown;
        const QUrl base = QUrl::fromLocalFile(manualPath);
        for (const auto &match : QRegularExpression("<img src=\"([^\"]+)\"").globalMatch(html)) {
            const QString link = match.captured(1);
            shown.append(link);
            const QString installed = base.resolved(QUrl(link)).toLocalFile();
            QFile picture(installed), original(QFileInfo(source).dir().filePath(link));
            QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(link + " -> " + installed));
            QVERIFY2(original.open(QIODevice::ReadOnly), qPrintable(original.fileName()));
            QVERIFY2(picture.readAll() == original.readAll(), qPrintable(installed));
            QVERIFY2(!QImage(installed).isNull(), qPrintable(installed));
        }
        // Qt's Markdown reader drops a picture without alt text.
        for (const QString &link : std::as_const(named))
            QVERIFY2(shown.contains(link), qPrintable(link + " is not in the HTML"));
        for (QStringList *links : {&shown, &named}) {
            links->removeDuplicates();
            links->sort();
        }
        QCOMPARE(shown, named);
    }

    // The desktop opens settings files in the tool: the entry takes a file
    // for the type, and the type is known by name, by content and as text.
    void settingsFilesOpenFromTheDesktop()
    {
        REQUIRE_PACKAGE();
        const QString desktopEntry = m_root + "/usr/share/applications/" + AppId + ".desktop";
        QCOMPARE(entryValue(desktopEntry, "Exec").toString(), QStringLiteral("tmc262-driver-setting %f"));
        QVERIFY(entryValue(desktopEntry, "MimeType").toString().split(u';').contains(SettingsType));
        QFile metainfo(m_root + "/usr/share/metainfo/" + AppId + ".metainfo.xml");
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        QVERIFY(metainfo.readAll().contains("<mediatype>" + SettingsType.toUtf8() + "</mediatype>"));

        const QString share = m_root + "/usr/share";
        const QString types = share + "/mime/packages/" + AppId + ".xml";
        QFile typesFile(types);
        QVERIFY2(typesFile.open(QIODevice::ReadOnly), qPrintable(types));
        QXmlStreamReader xml(&typesFile);
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        if (MissingTool({"xmllint"}).isEmpty()) {
            const Result lint = run("xmllint", {"--noout", types});
            QVERIFY2(lint.exitCode == 0 && lint.out.isEmpty(), qPrintable(lint.out));
        }
        // The tool the system's triggers run over the installed file.
        if (MissingTool({"update-mime-database"}).isEmpty()) {
            QTemporaryDir data;
            const QString database = data.filePath("mime");
            QVERIFY(QDir().mkpath(database + "/packages"));
            QVERIFY(QFile::copy(types, database + "/packages/" + AppId + ".xml"));
            // Run on a data folder of the environment's, else it says so.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_DATA_HOME", data.path());
            const Result update = run("update-mime-database", {database}, 60000, env);
            QVERIFY2(update.exitCode == 0 && update.out.trimmed().isEmpty(), qPrintable(update.out));
            QVERIFY(QFileInfo::exists(database + "/" + SettingsType + ".xml"));
        }

        // Qt's database as a desktop sees it with the package's share
        // folder first; this process has not used it before.
        const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        const auto restore = qScopeGuard([&] {
            if (hadDataHome)
                qputenv("XDG_DATA_HOME", dataHome);
            else
                qunsetenv("XDG_DATA_HOME");
        });
        qputenv("XDG_DATA_HOME", QFile::encodeName(share));
        const QMimeDatabase mime;
        const QMimeType byName = mime.mimeTypeForFile("x-axis.tmc262", QMimeDatabase::MatchExtension);
        QCOMPARE(byName.name(), SettingsType);
        QCOMPARE(byName.comment(), QStringLiteral("TMC262 driver settings"));
        QVERIFY(byName.inherits("text/plain"));
        // A file the tool writes, under any name.
        QCOMPARE(mime.mimeTypeForData(settingsFileText(DriverSettings{})).name(), SettingsType);
        QCOMPARE(mime.mimeTypeForData(QByteArray("# Other settings\nvalue=1\n")).name(), QStringLiteral("text/plain"));
    }
};

QTEST_MAIN(PackageTest)
#include "test_package.moc"
