#pragma once
// Settings files on disk: reading them, and replacing them safely.

#include "settings/settings_format.h"
#include "settings/shown_text.h"

#include <QString>

#include <optional>

// Only a regular file, a link to one or a name that is not taken yet is
// saved to, and only a regular file or a link to one is read: a device, a
// FIFO or a folder is refused without being opened.
//
// A save writes a temporary file beside the file (the link's file for a
// link), makes sure the system has it (write, flush to disk, close), and
// only then puts it in the file's place; whatever fails, the file that was
// there stays whole and the temporary file goes. Settings that would not
// read back are not saved. On failure: false, and *error (when given) says
// "<path>: cannot be saved: <reason>" or "<path>: not saved, ...".
bool saveSettingsFile(const QString &path, const DriverSettings &settings, QString *error = nullptr);
// Whether a save to `path` can be made (without saving anything): what a
// command checks before it spends time on a board.
bool checkSaveTarget(const QString &path, QString *error = nullptr);

// Reads the settings file at `path`, which the messages name as given: a
// file that is not valid is refused as parseSettingsText refuses it.
std::optional<DriverSettings> readSettingsFile(const QString &path, QString *error = nullptr);

// How messages name standard input: "standard input".
inline constexpr const char *StandardInputName = "standard input";
// Reads a settings file from standard input, whole and as bytes (`--write
// -` at the end of a pipe), refused as parseSettingsText refuses it; the
// messages name it "standard input".
std::optional<DriverSettings> readSettingsInput(QString *error = nullptr);

// A seam for the tests: called with the file's name between the check of a
// file to be read and its open, where another program may replace the
// file; null (the default) in the program.
using BeforeOpenHook = void (*)(const QByteArray &name);
void setBeforeOpenHook(BeforeOpenHook hook);

