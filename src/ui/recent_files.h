#pragma once
// The recent files, newest first (at most eight), in File > Open Recent,
// and the folder last used; both remembered across starts.

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

class RecentFiles : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxFiles = 8;

    // Fills `menu` each time it opens; `window` gives the menu's width.
    RecentFiles(QMenu *menu, QWidget *window);

    QStringList files() const { return m_files; }
    QString lastFolder() const { return m_lastFolder; }
    // A word on the files for the status bar ("gone: x.tmc262"), until the
    // next file is added.
    QString note() const { return m_note; }

    // What was remembered; a file gone since is dropped with a word, never
    // a box at start.
    void restore();
    // A file opened or saved: first in the list, its folder the last used.
    void add(const QString &path);

signals:
    // A recent file was picked that is still there.
    void openRequested(const QString &path);
    void noteChanged();

private:
    void showMenu();
    void open(const QString &path);
    void store() const;

    QMenu *m_menu;
    QWidget *m_window;
    QStringList m_files;
    QString m_lastFolder;
    QString m_note;
};
