#include "settings/regional.h"

#include <QLocale>

namespace {
QString g_decimalSeparator = QStringLiteral(".");
}

void ReadRegionalSettings()
{
    const QString sep = QLocale::system().decimalPoint();
    g_decimalSeparator = sep.isEmpty() ? QStringLiteral(".") : sep;
}

QString DecimalSeparator()
{
    return g_decimalSeparator;
}
