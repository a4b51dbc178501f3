#pragma once
// Text as a message shows it and quotes it: a file name, a value from the
// command line. The system's names are bytes, not always valid UTF-8; as
// text each byte that is not part of a valid UTF-8 character is the lone
// surrogate U+DC80 + byte, so that the name goes back to the same bytes. A
// message shows a name with such bytes and control characters as \xHH.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QString fileNameFromBytes(QByteArrayView bytes);
QByteArray fileNameBytes(const QString &name);
QString shownFileName(const QString &name);
// A value from the command line quoted in a message: shown as a name is,
// and cut after QuotedTextChars characters, as a file's text is.
QString quotedArgument(const QString &text);
