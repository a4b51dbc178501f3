/*
 * Keeps the system locale's decimal separator in a process-wide string, a point until it is first
 * read, and parses typed numbers against a separator the caller passes in.
 */
#include "ui/regional.h"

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

DecimalText ReadDecimalText(QStringView text, const QString &decimalSeparator, double *value)
{
    qsizetype i = (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) ? 1 : 0;
    QString number = text.left(i).toString();
    bool digits = false;
    bool separator = false;
    while (i < text.size()) {
        if (text[i] >= u'0' && text[i] <= u'9') {
            number += text[i];
            digits = true;
            ++i;
        } else if (!separator && !decimalSeparator.isEmpty() && text.mid(i).startsWith(decimalSeparator)) {
            number += u'.';
            separator = true;
            i += decimalSeparator.size();
        } else {
            return DecimalText::Invalid;
        }
    }
    // An empty text, "-" or "," alone ends here with *value untouched, while "5," counts as 5.
    if (!digits)
        return DecimalText::Incomplete;
    if (value)
        *value = number.toDouble();
    return DecimalText::Number;
}
