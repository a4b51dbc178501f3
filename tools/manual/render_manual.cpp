// Renders the manual (docs/manual.md) as the HTML the Help menu opens (see
// packaging/CMakeLists.txt, which runs it at build time):
//   render-manual docs/manual.md OUT.html
// The pictures keep their paths relative to the manual (the files beside it
// in docs/), and the package installs them beside the HTML. No display is
// needed.

#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MANUAL.md OUT.html\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile markdown(QString::fromLocal8Bit(argv[1]));
    if (!markdown.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(markdown.readAll()));
    document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("TMC262 Driver Setting"));
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(document.toHtml().toUtf8()) < 0
        || !out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
