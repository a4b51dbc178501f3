/*
 * Lets the user type a motor's values and see, after each change, the chopper settings worked out
 * from them, as a table and as a drawn coil current cycle. The fields' change signals all lead to
 * one recompute, which reads the fields afresh, asks proposeTuning() for a proposal, and then sets
 * the OK button, the table, the warning and the plot together. The dialog builds its widgets first
 * and recomputes last, because that step uses nearly all of them. The plot only holds the two
 * curves it was given and scales them to fit when it paints.
 */
#include "ui/tune_dialog.h"

#include "register/text.h"
#include "settings/regional.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A number as typed: with a point, a comma or the locale's decimal
// separator; nothing for an empty field or no number.
std::optional<double> typedNumber(const QLineEdit *field)
{
    const std::string text = field->text().trimmed().toStdString();
    double value = 0;
    // The locale's separator is tried first, then the point, then the comma; the first under which
    // the whole text counts as a number decides the value.
    for (const QString &separator : {decimalSeparator(), QStringLiteral("."), QStringLiteral(",")}) {
        if (readDecimalText(text, separator.toStdString(), &value) == DecimalText::Number)
            return value;
    }
    // An empty field and an unreadable one look the same to the caller, so a caller for whom empty
    // is allowed must look at the text itself.
    return std::nullopt;
}

QString shown(double value, int decimals)
{
    // QString::number() writes a point whatever the locale and no group separators, so the
    // replacement touches the decimal point alone.
    return QString::number(value, 'f', decimals).replace(u'.', decimalSeparator());
}

// A value the field starts with: as short as it reads back.
QString startText(double value)
{
    // Twelve significant digits hide binary rounding, and 'g' drops trailing zeros:
    // 0.30000000000000004 becomes "0.3", and 15.0 becomes "15".
    return QString::number(value, 'g', 12).replace(u'.', decimalSeparator());
}

const QColor ProposedColour(0x1f, 0x77, 0xb4);
// "Current" here means the settings now in the window, not amperes. The warning text borrows the
// same red.
const QColor CurrentColour(0xd6, 0x27, 0x28);

}  // namespace

ChopperPlot::ChopperPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChopperPlot"));
    setMinimumSize(360, 200);
}

// Either curve may be absent. With both absent the next paint shows the hint to type the motor's
// values in place of the axes.
void ChopperPlot::setCurves(const std::optional<ChopperCurve> &proposed, const std::optional<ChopperCurve> &current)
{
    m_proposed = proposed;
    m_current = current;
    update();
}

void ChopperPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().base());
    const QFontMetrics metrics(font());
    const double left = metrics.horizontalAdvance(QStringLiteral("00000")) + 8;
    // Two text lines are kept free above the area for the legend and the axis title, and two below
    // for the tick labels and the time caption. With a 16 pixel font and a height of 200, the area
    // runs from 36 to 164.
    const QRectF area(left, metrics.height() * 2 + 4, width() - left - metrics.horizontalAdvance(QStringLiteral("000.0")),
                      height() - metrics.height() * 4 - 8);
    painter.setPen(palette().text().color());
    if (!m_proposed && !m_current) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Type the motor's values to see a chopper cycle."));
        return;
    }

    // The ranges of both curves, with a margin.
    double tMost = 0, iLeast = 1e300, iMost = -1e300;
    for (const std::optional<ChopperCurve> *curve : {&m_proposed, &m_current}) {
        if (!*curve)
            continue;
        for (const ChopperCurve::Point &p : (*curve)->points) {
            tMost = std::max(tMost, p.microseconds);
            iLeast = std::min(iLeast, p.milliamperes);
            iMost = std::max(iMost, p.milliamperes);
        }
        // The band's edges count towards the range too, so the band stays inside the area even
        // where the curve does not reach it.
        iLeast = std::min(iLeast, (*curve)->bandBottom);
        iMost = std::max(iMost, (*curve)->bandTop);
    }
    // Checked before any scaling, so that an infinite extreme or an enormous span ends in a
    // message and not in unusable painter coordinates.
    if (!std::isfinite(tMost) || !std::isfinite(iLeast) || !std::isfinite(iMost) || tMost > 1e9 || iMost - iLeast > 1e12) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("The cycle is beyond what can be drawn."));
        return;
    }
    // A tenth of the span, but at least 1 mA: 900 to 1100 mA is drawn as 880 to 1120, and a flat
    // 500 mA as 499 to 501. Without the minimum, a flat curve would make y() divide by zero.
    const double margin = std::max((iMost - iLeast) * 0.1, 1.0);
    iLeast -= margin;
    iMost += margin;
    // Keeps the divisor in x() above zero when the curves have no duration.
    tMost = std::max(tMost, 1.0);
    const auto x = [&](double t) { return area.left() + t / tMost * area.width(); };
    // Widget coordinates grow downwards, so the current is measured up from the bottom edge:
    // iLeast lands on the bottom, iMost on the top.
    const auto y = [&](double i) { return area.bottom() - (i - iLeast) / (iMost - iLeast) * area.height(); };

    // Axes and their ticks.
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    // Five ticks at the quarters of each range; 880 to 1120 mA is labelled 880, 940, 1000, 1060
    // and 1120.
    for (int k = 0; k <= 4; ++k) {
        const double t = tMost * k / 4;
        painter.drawText(QRectF(x(t) - 30, area.bottom() + 2, 60, metrics.height()), Qt::AlignHCenter,
                         shown(t, 1));
        const double i = iLeast + (iMost - iLeast) * k / 4;
        painter.drawText(QRectF(0, y(i) - metrics.height() / 2.0, area.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, shown(i, 0));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + metrics.height() + 2, area.width(), metrics.height()),
                     Qt::AlignHCenter, QStringLiteral("time (µs)"));
    painter.drawText(QRectF(0, area.top() - metrics.height() - 2, area.width() / 2, metrics.height()), Qt::AlignLeft,
                     QStringLiteral("coil current (mA)"));

    // Each setting: its band, its curve, its legend line.
    int legendLine = 0;
    // An absent curve returns before legendLine is advanced, so a curve drawn alone takes the
    // first legend line. A curve that is present must have at least one point, since the path
    // starts at points.front().
    const auto draw = [&](const std::optional<ChopperCurve> &curve, const QColor &colour, const QString &name) {
        if (!curve)
            return;
        QColor band = colour;
        // Mostly transparent, so that where two bands overlap both remain visible.
        band.setAlpha(40);
        painter.fillRect(QRectF(QPointF(area.left(), y(curve->bandTop)), QPointF(area.right(), y(curve->bandBottom))),
                         band);
        QPainterPath path;
        path.moveTo(x(curve->points.front().microseconds), y(curve->points.front().milliamperes));
        for (const ChopperCurve::Point &p : curve->points)
            path.lineTo(x(p.microseconds), y(p.milliamperes));
        painter.setPen(QPen(colour, 2));
        painter.drawPath(path);
        const double legendY = metrics.height() * legendLine++;
        painter.fillRect(QRectF(area.right() - 190, legendY + metrics.height() / 2.0 - 1, 16, 3), colour);
        painter.setPen(palette().text().color());
        painter.drawText(QRectF(area.right() - 170, legendY, 170, metrics.height()), Qt::AlignLeft, name);
    };
    // Drawn first, so the proposed curve lies on top where the two coincide.
    draw(m_current, CurrentColour, QStringLiteral("the window's settings"));
    draw(m_proposed, ProposedColour, QStringLiteral("proposed"));
}

TuneDialog::TuneDialog(const SettingsModel &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("TuneDialog"));
    setWindowTitle(QStringLiteral("Tune from Motor"));
    const auto field = [this](const char *name, const QString &text) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        // Connected after the starting text is set, so filling the fields does not call
        // recompute() while the widgets it writes to are still missing.
        connect(edit, &QLineEdit::textChanged, this, &TuneDialog::recompute);
        return edit;
    };
    // Without known motor constants the four motor fields start empty, and the first recompute()
    // then asks for them.
    const std::optional<MotorConstants> known = settings.motor;
    m_supply = field("Supply", known ? startText(known->supplyVolts) : QString());
    m_resistance = field("Resistance", known ? startText(known->resistanceOhms) : QString());
    m_inductance = field("Inductance", known ? startText(known->inductanceMillihenries) : QString());
    m_current = field("RatedCurrent", known ? startText(known->currentAmperes) : QString());
    // The options hold hertz while the fields show kHz and MHz; recompute() multiplies back by the
    // same factors.
    m_frequency = field("ChopperFrequency", startText(TuningOptions{}.chopperHertz / 1000));
    m_clock = field("Clock", startText(TuningOptions{}.clockHertz / 1e6));
    m_hold = field("HoldCurrent", QString());
    // A placeholder is not part of text(), so an untouched field still reads as empty and no hold
    // current is passed on.
    m_hold->setPlaceholderText(QStringLiteral("half the run current"));
    m_blank = new QComboBox(this);
    m_blank->setObjectName(QStringLiteral("BlankTime"));
    // The clock count travels as the item's data, which recompute() reads, so the label's wording
    // can change freely.
    for (int clocks : BlankClockItems)
        m_blank->addItem(QStringLiteral("%1 clocks").arg(clocks), clocks);
    // Selected before the signal is connected, for the same reason as the fields' text.
    m_blank->setCurrentIndex(1);
    connect(m_blank, &QComboBox::currentIndexChanged, this, &TuneDialog::recompute);

    auto *motorForm = new QFormLayout;
    motorForm->addRow(QStringLiteral("Supply voltage (V):"), m_supply);
    motorForm->addRow(QStringLiteral("Coil resistance (ohm):"), m_resistance);
    motorForm->addRow(QStringLiteral("Coil inductance (mH):"), m_inductance);
    motorForm->addRow(QStringLiteral("Rated current (A RMS):"), m_current);
    auto *optionForm = new QFormLayout;
    optionForm->addRow(QStringLiteral("Chopper frequency (kHz):"), m_frequency);
    optionForm->addRow(QStringLiteral("Blank time (36 for long cables):"), m_blank);
    optionForm->addRow(QStringLiteral("Clock (MHz):"), m_clock);
    optionForm->addRow(QStringLiteral("Hold current (A RMS):"), m_hold);
    auto *forms = new QHBoxLayout;
    forms->addLayout(motorForm);
    forms->addLayout(optionForm);

    m_shown = new QLabel(this);
    m_shown->setObjectName(QStringLiteral("TuningProposal"));
    // The proposal is an HTML table, so plain messages put in this label have to be escaped.
    m_shown->setTextFormat(Qt::RichText);
    m_shown->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("x")) * 90);
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("TuningWarning"));
    m_warning->setWordWrap(true);
    QPalette warningPalette = m_warning->palette();
    warningPalette.setColor(QPalette::WindowText, CurrentColour);
    m_warning->setPalette(warningPalette);
    m_plot = new ChopperPlot(this);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(forms);
    layout->addWidget(m_shown);
    // The plot alone has a stretch factor and takes the extra height when the dialog grows.
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_warning);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Brings the label, the plot and the OK button into line with the starting values, as no
    // signal has done so yet.
    recompute();
}

// The proposal for what is typed, made on the window's settings as they
// were when the dialog opened, with what each setting gives beside it.
void TuneDialog::recompute()
{
    // Dropped first, so that whichever way the fields fail, no proposal from earlier values
    // remains to be accepted.
    m_proposal.reset();
    QString problem;
    const std::optional<double> supply = typedNumber(m_supply), resistance = typedNumber(m_resistance),
                                inductance = typedNumber(m_inductance), current = typedNumber(m_current),
                                frequency = typedNumber(m_frequency), clock = typedNumber(m_clock),
                                hold = typedNumber(m_hold);
    if (!supply || !resistance || !inductance || !current) {
        problem = QStringLiteral("Type the supply voltage, the coil's resistance and inductance and the rated current.");
    } else if (!frequency || !clock || (!hold && !m_hold->text().trimmed().isEmpty())) {
        // An empty hold current is allowed, but text that is no number is not: "abc" stops here,
        // while blanks count as empty.
        problem = QStringLiteral("Type the chopper frequency in kHz and the clock in MHz; the hold current in "
                                 "amperes, or leave it empty.");
    } else {
        m_motor = {*supply, *resistance, *inductance, *current};
        // Back to hertz: 25 kHz and 15 MHz become 25000 and 15000000. A missing hold current stays
        // missing here.
        m_options = TuningOptions{*frequency * 1000, m_blank->currentData().toInt(), *clock * 1e6, hold};
        // May still give no proposal for readable numbers; what it leaves in problem is then shown
        // in the table's place.
        m_proposal = proposeTuning(m_settings, m_motor, m_options, &problem);
    }
    m_ok->setEnabled(bool(m_proposal));
    if (!m_proposal) {
        m_shown->setText(problem.toHtmlEscaped());
        m_warning->clear();
        m_plot->setCurves(std::nullopt, std::nullopt);
        return;
    }

    const ChopperTuning &p = *m_proposal;
    const ChopperTiming &t = p.timing;
    const QString range = p.drive.senseVoltageItem == 1 ? QStringLiteral("165 mV") : QStringLiteral("310 mV");
    // A row is the setting's name, its value and what it gives. The loop below indexes all three,
    // so a row with nothing to explain still needs an empty third string.
    const QList<QStringList> rows = {
        {QStringLiteral("Sense voltage"), range, QStringLiteral("the range for the rated current")},
        {QStringLiteral("Drive scale"), QString::number(p.drive.scale), shown(p.runAmperes, 3) + QStringLiteral(" A RMS")},
        {QStringLiteral("Hold scale"), QString::number(p.hold.scale), shown(p.holdAmperes, 3) + QStringLiteral(" A RMS")},
        {QStringLiteral("Chopper Mode"), QStringLiteral("spreadCycle"), QString()},
        {QStringLiteral("Blank Time"), QStringLiteral("%1 clocks").arg(BlankClockItems[t.blankItem]),
         QStringLiteral("%1 µs: %2 mA in the blank time").arg(shown(t.blankMicroseconds, 2), shown(t.blankRippleMilliamperes, 1))},
        {QStringLiteral("Driver off Time"), QString::number(t.offTime),
         QStringLiteral("t<sub>OFF</sub> %1 µs, about %2 kHz; %3 mA in the slow decay")
             .arg(shown(t.offMicroseconds, 2), shown(t.chopperKilohertz, 1), shown(t.slowDecayRippleMilliamperes, 1))},
        {QStringLiteral("Hysteresis DEC"), QStringLiteral("16 clocks"), QStringLiteral("the fastest")},
        {QStringLiteral("Hysteresis START"), QString::number(t.hysteresisStart),
         QStringLiteral("a window of %1 mA").arg(shown(t.hysteresisMilliamperes, 1))},
        {QStringLiteral("Hysteresis END"), QString::number(t.hysteresisEnd), QStringLiteral("h = %1").arg(t.hysteresisSteps)},
    };
    QString html = QStringLiteral("<table cellspacing=\"2\">");
    // The cells go in unescaped, because one of them carries its own subscript tags.
    for (const QStringList &row : rows)
        html += QStringLiteral("<tr><td>%1</td><td><b>%2</b></td><td>%3</td></tr>").arg(row[0], row[1], row[2]);
    m_shown->setText(html + QStringLiteral("</table>"));
    m_warning->setText(p.warning());

    // Drawn for the run current the proposed scale gives, not for the rated current as typed.
    const ChopperCycle proposed{{m_motor.supplyVolts, m_motor.resistanceOhms, m_motor.inductanceMillihenries,
                                 p.runAmperes},
                                m_options.clockHertz, t.blankItem, t.offTime, t.hysteresisStart, t.hysteresisEnd};
    // Gets the same motor and clock as the proposal, so the two curves can be compared. When the
    // window's settings yield no cycle, the proposed curve is drawn alone.
    const std::optional<ChopperCycle> windows = modelCycle(m_settings, proposed.motor, m_options.clockHertz);
    m_plot->setCurves(chopperCurve(proposed), windows ? std::optional(chopperCurve(*windows)) : std::nullopt);
}
