#pragma once
// Files for the tests: a file written whole, what the system says of a save
// it refuses, and a file that is no regular file; on Unix also a temporary
// folder for names that are not UTF-8 and a folder whose disk runs full.
// What differs by system is in files_unix.h and files_windows.h.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

#ifdef Q_OS_WIN
#include "support/files_windows.h"
#else
#include "support/files_unix.h"
#endif
