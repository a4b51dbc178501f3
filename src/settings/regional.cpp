/*
 * Keeps one decimal separator for the whole process and puts it into numbers that are written with
 * a point or comma. readRegionalSettings replaces it; texts made earlier keep the old one until
 * they are made again.
 */
#include "settings/regional.h"

#include <QLocale>

namespace {
QString g_decimalSeparator = QStringLiteral(".");
}

void readRegionalSettings()
{
    const QString sep = QLocale::system().decimalPoint();
    g_decimalSeparator = sep.isEmpty() ? QStringLiteral(".") : sep;
}

QString decimalSeparator()
{
    return g_decimalSeparator;
}

QString regionalNumber(double value, int decimals)
{
    // QString::number writes a point in any locale, so that point is the one to replace.
    return QString::number(value, 'f', decimals).replace(u'.', g_decimalSeparator);
}

QString regionalNumber(const QString &number)
{
    QString text = number;
    return text.replace(u'.', g_decimalSeparator).replace(u',', g_decimalSeparator);
}

QString withRegionalNumbers(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool separator = (c == u'.' || c == u',') && i > 0 && i + 1 < text.size() && text[i - 1].isDigit()
                               && text[i + 1].isDigit();
        shown += separator ? g_decimalSeparator : QString(c);
    }
    return shown;
}
