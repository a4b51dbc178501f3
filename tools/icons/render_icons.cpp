// Writes the window's icon as PNG files for the hicolor icon theme:
//   render-icons DIR NAME SIZE...
// gives DIR/<SIZE>x<SIZE>/apps/NAME.png for each size; and as one Windows
// icon file for the executable's resources:
//   render-icons --ico FILE SIZE...
// The picture is the one the window draws for itself (driverIconImage), so
// no display is needed.

#include "ui/settings_window.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>

namespace {

bool parseSize(const char *text, int *size)
{
    *size = std::atoi(text);
    if (*size < 16 || *size > 1024) {
        std::fprintf(stderr, "not an icon size: %s\n", text);
        return false;
    }
    return true;
}

void appendLe16(QByteArray &bytes, quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&le), sizeof le);
}

void appendLe32(QByteArray &bytes, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&le), sizeof le);
}

// An .ico file whose images are PNG streams (as Windows reads them since
// Vista): the directory, one 16-byte entry per image, then the images.
int writeIco(const QString &file, const QList<int> &sizes)
{
    QList<QByteArray> images;
    for (const int size : sizes) {
        if (size > 256) {
            std::fprintf(stderr, "an .ico image is at most 256 pixels: %d\n", size);
            return 2;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!driverIconImage(size).convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) {
            std::fprintf(stderr, "cannot render the icon at %d pixels\n", size);
            return 1;
        }
        images.append(png);
    }
    QByteArray ico;
    appendLe16(ico, 0); // reserved
    appendLe16(ico, 1); // an icon, not a cursor
    appendLe16(ico, quint16(sizes.size()));
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const char side = char(sizes[i] == 256 ? 0 : sizes[i]); // 0 stands for 256
        ico.append(side).append(side);
        ico.append(char(0)).append(char(0)); // no palette, reserved
        appendLe16(ico, 1);  // colour planes
        appendLe16(ico, 32); // bits per pixel
        appendLe32(ico, quint32(images[i].size()));
        appendLe32(ico, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        ico.append(image);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size() || !out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DIR NAME SIZE...\n       %s --ico FILE SIZE...\n", argv[0], argv[0]);
        return 2;
    }
    if (qstrcmp(argv[1], "--ico") == 0) {
        QList<int> sizes;
        for (int i = 3; i < argc; ++i) {
            int size = 0;
            if (!parseSize(argv[i], &size))
                return 2;
            sizes.append(size);
        }
        return writeIco(QString::fromLocal8Bit(argv[2]), sizes);
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        int size = 0;
        if (!parseSize(argv[i], &size))
            return 2;
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(size);
        const QString file = folder + u'/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !driverIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
