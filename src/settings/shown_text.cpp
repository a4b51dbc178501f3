// Names as the system has them (bytes), and text as a message shows and
// quotes it.

#include "settings/shown_text.h"

#include "register/text.h"
#include "settings/settings_format.h"

#include <QDir>

QString fileNameFromBytes(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto length = static_cast<qsizetype>(utf8CharLength(textView(bytes.sliced(i))));
        if (length == 0) {
            // Byte 0xE9 becomes U+DCE9, a lone low surrogate. Valid UTF-8 never yields one, so
            // fileNameBytes can tell it apart and restore the byte.
            name += QChar(0xDC00 + static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            name += utf8Text(bytes.sliced(i, length));
            i += length;
        }
    }
    return name;
}

QByteArray fileNameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype from = 0;   // start of the text not yet converted
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // A low surrogate right after a high one is half of a real character and stays text.
        const bool escapedByte = c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !name[i - 1].isHighSurrogate());
        if (!escapedByte)
            continue;
        // The text before the escaped byte is converted in one piece, which keeps surrogate pairs
        // whole.
        bytes += QStringView(name).sliced(from, i - from).toUtf8();
        bytes += static_cast<char>(c - 0xDC00);
        from = i + 1;
    }
    // The rest after the last escaped byte, or the whole name when there was none.
    bytes += QStringView(name).sliced(from).toUtf8();
    return bytes;
}

QString shownFileName(const QString &name)
{
    // With the system's separators: a path Windows shows has backslashes.
    return QString::fromStdString(shownText(textView(fileNameBytes(QDir::toNativeSeparators(name)))));
}

QString quotedArgument(const QString &text)
{
    return QString::fromStdString(shownText(textView(fileNameBytes(text)), QuotedTextChars));
}

QString settingsFileNameFor(const QString &identification)
{
    QString name;
    // The cut to 60 comes before the replacing, and a run of other characters gives one
    // underscore: "Axis 1 / left" becomes "Axis_1_left".
    for (const QChar c : identification.left(60)) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'.')
            name += c;
        else if (!name.endsWith(u'_'))
            name += u'_';
    }
    while (name.startsWith(u'_') || name.startsWith(u'.'))
        name.remove(0, 1);
    while (name.endsWith(u'_') || name.endsWith(u'.'))
        name.chop(1);
    // Reached by an empty identification or one such as "...", which the trimming uses up.
    if (name.isEmpty())
        name = QStringLiteral("settings");
    return name + QLatin1String(SettingsFileSuffix);
}
