// A number as a person types it, on the text rules of the register layer.

#include "settings/typed_number.h"

#include "register/text.h"

std::optional<double> readTypedNumber(QStringView text, const QStringList &separators)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    const std::string_view number(bytes.constData(), size_t(bytes.size()));
    if (separators.isEmpty())
        return readNumberText(number, {});
    for (const QString &separator : separators)
        if (const std::optional<double> value = readNumberText(number, separator.toStdString()))
            return value;
    return std::nullopt;
}
