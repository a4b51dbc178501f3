#include "ui/motor_current_dialog.h"

#include "register/text.h"
#include "settings/calculations.h"
#include "settings/current_choice.h"
#include "settings/regional.h"
#include "settings/settings_format.h"
#include "ui/dialog_size.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


namespace {

// A number of amperes as typed: with a point, a comma or the locale's
// decimal separator.
std::optional<double> amperes(const QString &typed)
{
    const std::string text = typed.trimmed().toStdString();
    double value = 0;
    for (const QString &separator : {decimalSeparator(), QStringLiteral("."), QStringLiteral(",")}) {
        if (readDecimalText(text, separator.toStdString(), &value) == DecimalText::Number && value > 0)
            return value;
    }
    return std::nullopt;
}

// A current as the field starts with it: to the mA as the window shows it,
// which gives again the setting it came from.
QString currentText(long double rms)
{
    return ampereFigure(rms);
}

// An example of a figure, with the regional separator.
QString example(const char *amperes)
{
    return QString::fromLatin1(amperes).replace(u'.', decimalSeparator());
}

}  // namespace

MotorCurrentDialog::MotorCurrentDialog(const SettingsModel &settings, QWidget *parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("CurrentDialog"));
    setWindowTitle(QStringLiteral("Motor Current"));
    // A sense resistor that gives no current leaves nothing to start from,
    // nor to choose.
    const bool givesCurrent = settings.senseResistorSent().givesCurrent();
    m_drive = new QLineEdit(
        givesCurrent ? currentText(rmsOf(settings, settings.senseVoltage.index, settings.driveScale.value)) : QString(),
        this);
    m_drive->setObjectName(QStringLiteral("DriveCurrent"));
    m_drive->setEnabled(givesCurrent);
    if (givesCurrent)
        m_holdAtStart = currentText(rmsOf(settings, settings.senseVoltage.index, settings.holdScale.value));
    m_hold = new QLineEdit(m_holdAtStart, this);
    m_hold->setObjectName(QStringLiteral("HoldCurrent"));
    m_hold->setEnabled(givesCurrent);
    m_shown = new QLabel(this);
    m_shown->setObjectName(QStringLiteral("CurrentChoice"));
    m_shown->setMinimumWidth(320);
    m_shown->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Drive current (A RMS):"), m_drive);
    form->addRow(QStringLiteral("&Hold current (A RMS):"), m_hold);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The sense voltage range and the scales that give the largest current "
                                                "not above the one asked, with the sense resistor of %1 ohm:")
                                     .arg(settings.senseResistorOhmsText()),
                                 this));
    layout->itemAt(0)->widget()->setProperty("wordWrap", true);
    layout->addLayout(form);
    layout->addWidget(m_shown);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_drive, &QLineEdit::textChanged, this, &MotorCurrentDialog::recompute);
    connect(m_hold, &QLineEdit::textChanged, this, &MotorCurrentDialog::recompute);
    recompute();
    resize(openingSize(this));
}

// The choice for the currents typed, made on a copy of the settings: the
// drive current first (it may change the range), then the hold current in
// that range. An empty hold current leaves the hold current as it is, and
// so does the one the field started with where the drive current changes
// the range: what the new range makes of it is shown with the choice,
// before it is taken.
void MotorCurrentDialog::recompute()
{
    if (const SenseResistor resistor = m_settings.senseResistorSent(); !resistor.givesCurrent()) {
        m_shown->setText(noCurrentText(resistor));
        m_ok->setEnabled(false);
        return;
    }
    SettingsModel result = m_settings;
    QStringList chosen;
    QString problem;
    const std::optional<double> drive = amperes(m_drive->text());
    const std::optional<double> typedHold = amperes(m_hold->text());
    std::optional<double> hold = typedHold;
    if (drive && m_hold->text() == m_holdAtStart && changesRange(*drive))
        hold.reset();
    if (!drive) {
        problem = QStringLiteral("Type the drive current in amperes, e.g. %1.").arg(example("1.2"));
    } else {
        chosen = applyMotorCurrent(result, *drive, hold, &problem);
        if (problem.isEmpty() && !typedHold && !m_hold->text().trimmed().isEmpty())
            problem = QStringLiteral("Type the hold current in amperes, e.g. %1, or leave it empty.").arg(example("0.4"));
    }
    m_shown->setText(problem.isEmpty() ? chosen.join(u'\n') : problem);
    m_ok->setEnabled(problem.isEmpty());
    m_driveAmperes = drive.value_or(0);
    m_holdAmperes = m_hold->text().trimmed().isEmpty() ? std::nullopt : hold;
}

bool MotorCurrentDialog::changesRange(double driveAmperes) const
{
    QString problem;
    const std::optional<CurrentChoice> choice = chooseDriveCurrent(m_settings, driveAmperes, &problem);
    return choice && choice->senseVoltageItem != (m_settings.senseVoltage.index == 1 ? 1 : 0);
}
