#pragma once
// Text as a message shows it and quotes it: a file name, a value from the
// command line. The system's names are bytes, not always valid UTF-8; as
// text each byte that is not part of a valid UTF-8 character is the lone
// surrogate U+DC80 + byte, so that the name goes back to the same bytes. A
// message shows a name with such bytes and control characters as \xHH,
// and a path with the system's separators.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QString fileNameFromBytes(QByteArrayView bytes);
QByteArray fileNameBytes(const QString &name);
QString shownFileName(const QString &name);
// A value from the command line quoted in a message: shown as a name is,
// and cut after QuotedTextChars characters, as a file's text is.
QString quotedArgument(const QString &text);

// The extension of a settings file, with its dot.
inline constexpr const char *SettingsFileSuffix = ".tmc262";
// The file name a board's settings are saved under by default (the window's
// Save As, --read DIR/): the identification's letters, digits, '-' and '.'
// kept, every run of other characters one '_', no '_' or '.' at either end,
// at most the first 60 characters looked at; "settings" when nothing is
// left. With the extension: "X_axis.tmc262".
QString settingsFileNameFor(const QString &identification);
