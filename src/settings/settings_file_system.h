#pragma once
// What settings files need of the system's files: one header, a file per
// system (settings_file_unix.cpp, settings_file_windows.cpp). Names are
// the program's text (shown_text.h); problems are the system's own words.

#include "settings/settings_file.h"

#include <QByteArray>
#include <QString>

enum class ReadResult { Read, NotOpened, NotRead, TooLarge };

// A regular file, whole, at most `most` bytes; nothing else is opened, so
// a FIFO or a device neither blocks nor notices. beforeOpen (when set) is
// called between the check and the open.
ReadResult readRegularFile(const QString &name, qint64 most, QByteArray &bytes, QString &problem,
                           BeforeOpenHook beforeOpen);
// Standard input, whole, as bytes (no line ends converted), at most `most`
// bytes. A signal that comes meanwhile ends the read (NotRead).
ReadResult readStandardInput(qint64 most, QByteArray &bytes, QString &problem);
// Puts the bytes in the file's place in one step: a new file beside the
// target (the regular file, or the one a link leads to), written, flushed
// to disk and closed, then renamed over it. Whatever fails, the file that
// was there stays whole and the new one goes.
bool replaceFile(const QString &name, const QByteArray &bytes, QString &problem);
// Whether replaceFile could be made: the target is right, and a new file
// beside it can be made (it is made and removed).
bool canReplaceFile(const QString &name, QString &problem);
