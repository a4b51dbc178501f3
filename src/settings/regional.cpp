/*
 * Caches the system's decimal separator, "." until the first read, so that later calls query no
 * locale.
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
