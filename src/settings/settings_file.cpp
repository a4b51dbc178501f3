// Settings files on disk: only regular files are read or replaced, and a
// save replaces a file whole or not at all.

#include "settings/settings_file.h"

#include "settings/settings_file_system.h"
#include "settings/shown_text.h"

namespace {

// A settings file is a few kilobytes; anything much larger is not one.
constexpr qint64 MaxFileBytes = 1 << 20;

BeforeOpenHook g_beforeOpen = nullptr;

}  // namespace

bool saveSettingsFile(const QString &path, const DriverSettings &settings, QString *error)
{
    const QByteArray text = settingsFileText(settings);
    QString problem;
    if (!parseSettingsText(text, shownFileName(path), &problem)) {
        if (error)
            *error = QStringLiteral("%1: not saved, it would not read back (%2)").arg(shownFileName(path), problem);
        return false;
    }
    if (!replaceFile(path, text, problem)) {
        if (error)
            *error = QStringLiteral("%1: cannot be saved: %2").arg(shownFileName(path), problem);
        return false;
    }
    return true;
}

void setBeforeOpenHook(BeforeOpenHook hook)
{
    g_beforeOpen = hook;
}

bool checkSaveTarget(const QString &path, QString *error)
{
    QString problem;
    if (canReplaceFile(path, problem))
        return true;
    if (error)
        *error = QStringLiteral("%1: cannot be saved: %2").arg(shownFileName(path), problem);
    return false;
}

namespace {

// A file's text as read, parsed; or why it was not read, after its name.
std::optional<DriverSettings> parseRead(ReadResult result, const QByteArray &text, QString problem,
                                        const QString &shownName, QString *error)
{
    switch (result) {
    case ReadResult::Read:
        return parseSettingsText(text, shownName, error);
    case ReadResult::NotOpened:
        problem = QStringLiteral("cannot be opened: ") + problem;
        break;
    case ReadResult::NotRead:
        problem = QStringLiteral("cannot be read: ") + problem;
        break;
    case ReadResult::TooLarge:
        problem = QStringLiteral("larger than a settings file can be (%1 bytes at most)").arg(MaxFileBytes);
        break;
    }
    if (error)
        *error = shownName + QStringLiteral(": ") + problem;
    return std::nullopt;
}

}  // namespace

std::optional<DriverSettings> readSettingsFile(const QString &path, QString *error)
{
    QByteArray text;
    QString problem;
    const ReadResult result = readRegularFile(path, MaxFileBytes, text, problem, g_beforeOpen);
    return parseRead(result, text, problem, shownFileName(path), error);
}

std::optional<DriverSettings> readSettingsInput(QString *error)
{
    QByteArray text;
    QString problem;
    const ReadResult result = readStandardInput(MaxFileBytes, text, problem);
    return parseRead(result, text, problem, QLatin1String(StandardInputName), error);
}

