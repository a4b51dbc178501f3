/*
 * Keeps a list of file paths, newest first, behind a menu and mirrors it in the remembered
 * settings. The menu is rebuilt from the list each time it is about to show, and a picked path is
 * checked on disk before openRequested announces it. With no organisation name set, the list lives
 * in memory only.
 */
#include "ui/recent_files.h"

#include "settings/shown_text.h"
#include "ui/remembered.h"

#include <QFileInfo>
#include <QMenu>
#include <QWidget>

namespace {

const QString FolderKey = QStringLiteral("folder");
const QString RecentFilesKey = QStringLiteral("recentFiles");

}  // namespace

RecentFiles::RecentFiles(QMenu *menu, QWidget *window) : QObject(window), m_menu(menu), m_window(window)
{
    connect(m_menu, &QMenu::aboutToShow, this, &RecentFiles::showMenu);
}

void RecentFiles::restore()
{
    const auto remembered = rememberedSettings();
    if (!remembered)
        return;
    m_lastFolder = remembered->value(FolderKey).toString();
    m_files = remembered->value(RecentFilesKey).toStringList().mid(0, MaxFiles);
    QStringList gone;
    m_files.removeIf([&gone](const QString &path) {
        if (QFileInfo(path).isFile())
            return false;
        gone << shownFileName(QFileInfo(path).fileName());
        return true;
    });
    // Written back only when a file was dropped; a start with every file in place leaves the
    // stored list alone.
    if (!gone.isEmpty()) {
        remembered->setValue(RecentFilesKey, m_files);
        m_note = QStringLiteral("gone: ") + gone.join(QStringLiteral(", "));
        emit noteChanged();
    }
}

void RecentFiles::add(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_lastFolder = QFileInfo(absolute).path();
    // Removing before prepending moves a known path to the top instead of listing it twice; with
    // eight other files listed, the oldest falls off.
    m_files.removeAll(absolute);
    m_files.prepend(absolute);
    m_files = m_files.mid(0, MaxFiles);
    m_note.clear();
    if (const auto remembered = rememberedSettings())
        remembered->setValue(FolderKey, m_lastFolder);
    store();
}

void RecentFiles::store() const
{
    if (const auto remembered = rememberedSettings())
        remembered->setValue(RecentFilesKey, m_files);
}

void RecentFiles::showMenu()
{
    m_menu->clear();
    // Numbered, the number their mnemonic. A long name is shortened in its
    // middle to half the window's width, so that the menu stays beside the
    // File menu over the window; the whole path is the tip.
    m_menu->setToolTipsVisible(true);
    int number = 0;
    for (const QString &path : std::as_const(m_files)) {
        QString text = m_menu->fontMetrics().elidedText(shownFileName(QFileInfo(path).fileName()), Qt::ElideMiddle,
                                                        m_window->width() / 2);
        // Doubled after the shortening, so that no cut parts a pair, and before the number goes
        // on, whose single & must stay the mnemonic: "a&b" becomes "&1 a&&b".
        text.replace(u'&', QStringLiteral("&&"));
        text = QStringLiteral("&%1 ").arg(++number) + text;
        // The action holds its own copy of the path, which stays valid when open() removes the
        // entry from m_files.
        QAction *action = m_menu->addAction(text, this, [this, path] { open(path); });
        action->setToolTip(shownFileName(path));
    }
    if (m_files.isEmpty())
        m_menu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
}

void RecentFiles::open(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        m_files.removeAll(path);
        store();
        m_note = QStringLiteral("gone: ") + shownFileName(QFileInfo(path).fileName());
        emit noteChanged();
        return;
    }
    emit openRequested(path);
}
