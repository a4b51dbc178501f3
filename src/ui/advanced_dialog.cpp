#include "ui/advanced_dialog.h"

#include "register/tmc_fields.h"
#include "settings/calculations.h"
#include "settings/current_choice.h"
#include "settings/regional.h"
#include "settings/settings_format.h"
#include "ui/dialog_size.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Matches by word and mask, not by name. The constructor uses the result unchecked, so each entry
// of AdvancedFields needs a row with exactly its word and mask.
const RegisterField *tableRow(const AdvancedField &field)
{
    for (const RegisterField &row : registerFields)
        if (row.word == field.word && row.mask == field.mask)
            return &row;
    return nullptr;
}

// The caption with a key: the first letter of a word of it that `taken`
// has not (it holds the buttons' O and C to start with), else its first
// such letter anywhere; the letter goes into `taken`.
QString withKey(const QString &caption, QString *taken)
{
    const auto free = [&](qsizetype k) {
        return caption.at(k).isLetter() && !taken->contains(caption.at(k).toUpper());
    };
    qsizetype key = -1;
    for (qsizetype k = 0; k < caption.size() && key < 0; ++k)
        if ((k == 0 || !caption.at(k - 1).isLetter()) && free(k))
            key = k;
    for (qsizetype k = 0; k < caption.size() && key < 0; ++k)
        if (free(k))
            key = k;
    if (key < 0)
        return caption;
    *taken += caption.at(key).toUpper();
    return QString(caption).insert(key, u'&');
}

}  // namespace

AdvancedDialog::AdvancedDialog(const SettingsModel &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("AdvancedDialog"));
    setWindowTitle(QStringLiteral("Advanced Settings"));
    auto *form = new QFormLayout;
    // On a narrow screen a long caption takes its row, its list the next.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    QString keys = QStringLiteral("OC");   // the buttons'
    const AdvancedValues values = settings.advancedValues();
    for (int k = 0; k < AdvancedFieldCount; ++k) {
        const AdvancedField &field = AdvancedFields[k];
        const RegisterField *row = tableRow(field);
        auto *box = new QComboBox(this);
        box->setObjectName(QLatin1String(field.name));
        for (int value = 0; value <= field.most; ++value)
            box->addItem(QStringLiteral("%1: %2").arg(value).arg(utf8Text(fieldValueText(*row, value))), value);
        // A value the board holds beyond those offered (RDSEL 3) is shown as
        // it is, and goes back so unless another is picked.
        if (values[size_t(k)] > field.most)
            box->addItem(QStringLiteral("%1 (reserved)").arg(values[size_t(k)]), values[size_t(k)]);
        box->setCurrentIndex(box->findData(values[size_t(k)]));
        box->setToolTip(QStringLiteral("%1, %2 %3").arg(utf8Text(row->name), utf8Text(registerWords[field.word].name),
                                                       QString::fromStdString(bitsText(field.mask))));
        form->addRow(QStringLiteral("%1 (%2):").arg(withKey(utf8Text(row->meaning), &keys), utf8Text(row->name)), box);
        m_fields[k] = box;
        connect(box, &QComboBox::currentIndexChanged, this, &AdvancedDialog::showCoolStepRange);
    }
    m_range = new QLabel(this);
    m_range->setObjectName(QStringLiteral("CoolStepRange"));
    m_range->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_range);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showCoolStepRange();
    resize(openingSize(this));
}

AdvancedValues AdvancedDialog::values() const
{
    AdvancedValues values{};
    for (int k = 0; k < AdvancedFieldCount; ++k)
        values[size_t(k)] = m_fields[k]->currentData().toInt();
    return values;
}

// coolStep lowers the current from the drive scale to half or a quarter
// of it (SEIMIN) while the load allows; SEMIN 0 leaves it off. A sense
// resistor that gives no current leaves the scales alone to show.
void AdvancedDialog::showCoolStepRange()
{
    const AdvancedValues v = values();
    const int item = m_settings.senseVoltage.index;
    const int drive = m_settings.driveScale.value;
    const SenseResistor resistor = m_settings.senseResistorSent();
    const auto amperes = [&](int scale) {
        return ampereText(rmsOf(m_settings, item, scale), 15, decimalSeparator());
    };
    if (v[0] == 0) {
        m_range->setText(resistor.givesCurrent()
                             ? QStringLiteral("coolStep is off (SEMIN 0): the drive current stays at %1 RMS.").arg(amperes(drive))
                             : QStringLiteral("coolStep is off (SEMIN 0): the drive scale stays at %1 (%2).")
                                   .arg(drive)
                                   .arg(noCurrentText(resistor)));
        return;
    }
    // The least scale: (CS + 1) / 2 or / 4, less one, as the chip counts.
    const int least = std::max((drive + 1) / (v[4] ? 4 : 2) - 1, 0);
    const QString range = resistor.givesCurrent()
                              ? QStringLiteral("between %1 and %2 RMS (scales %3 to %4)").arg(amperes(least), amperes(drive))
                              : QStringLiteral("between the scales %3 and %4 (%1)").arg(noCurrentText(resistor));
    m_range->setText(QStringLiteral("coolStep runs the motor %1; it lowers the current while the stallGuard reading "
                                    "is above %2 and raises it below %3.")
                         .arg(range.arg(least).arg(drive))
                         .arg((v[0] + v[1] + 1) * 32)
                         .arg(v[0] * 32));
}
