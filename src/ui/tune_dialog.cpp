/*
 * Turns typed motor values into a proposal of chopper settings and keeps its text, warning, plot
 * and OK button in step with the fields. Each edit of a field or of the blank time runs
 * `recompute`, which reads the fields in order, asks `proposeTuning` for a result and shows either
 * that result or one problem. `fitToContent` then sizes the dialog, so it runs after the texts are
 * set. The plot widget keeps its own copies of up to two curves and draws them on shared axes when
 * Qt repaints it. `m_proposal` is the shared state that matters most: it is empty unless the
 * latest reading succeeded, and OK follows it.
 */
#include "ui/tune_dialog.h"

#include "register/text.h"
#include "settings/calculations.h"
#include "settings/motor_quantity.h"
#include "settings/regional.h"
#include "settings/settings_format.h"
#include "settings/typed_number.h"
#include "ui/dialog_size.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// `QString::number` writes a point whatever the locale, so the point is swapped for the regional
// separator afterwards. The decimals are fixed: 1.5 with two decimals gives 1.50, or 1,50 where
// the separator is a comma.
QString shown(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(u'.', decimalSeparator());
}

// A value the field starts with: as short as it reads back.
QString startText(double value)
{
    // Twelve significant digits hide the tail of binary rounding, and the 'g' format drops
    // trailing zeros, so 24.0 starts as 24 and 0.35 as 0.35.
    return QString::number(value, 'g', 12).replace(u'.', decimalSeparator());
}

// A tick's text: as many decimals as the step has.
QString tickText(double value, double step)
{
    // A step of 0.5 gives 0.301, rounded up to one decimal; a step of 20 gives a negative number,
    // clamped to none. The 1e-9 keeps a step such as 0.01 from gaining a third decimal when its
    // logarithm comes out a hair past 2. The step must be above zero.
    const int decimals = std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
    // A tick meant to be zero can come out as a tiny positive or negative number after repeated
    // adding. Anything nearer zero than half a step is written as plain 0, which also avoids a
    // label of -0.
    return shown(std::abs(value) < step / 2 ? 0.0 : value, decimals);
}

// A problem as the dialog says it: the field's name first, capitalised.
QString sentence(const QString &problem)
{
    // The empty text is returned first because `at(0)` needs at least one character.
    return problem.isEmpty() ? problem : problem.at(0).toUpper() + problem.mid(1);
}

// The two colours tell the settings apart in the curves, the bands and the legend alike.
// `CurrentColour` is also the colour of the dialog's warning text.
const QColor ProposedColour(0x1f, 0x77, 0xb4);
const QColor CurrentColour(0xd6, 0x27, 0x28);

// The proposal's band is a see-through fill and the other a hatch, so both can still be made out
// where they overlap. The plot and the legend swatches share this brush and must go on doing so to
// match.
QBrush bandBrush(bool proposed)
{
    if (proposed) {
        QColor fill = ProposedColour;
        fill.setAlpha(50);
        return fill;
    }
    QColor hatch = CurrentColour;
    hatch.setAlpha(140);
    return QBrush(hatch, Qt::BDiagPattern);
}

// Solid against dashed edges keep the two windows apart even without the colours.
QPen edgePen(bool proposed)
{
    return QPen(proposed ? ProposedColour : CurrentColour, 1, proposed ? Qt::SolidLine : Qt::DashLine);
}

}  // namespace

ChopperPlot::ChopperPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChopperPlot"));
    setMinimumSize(420, 280);
}

// The reason is kept just while there is no current curve, so an old one cannot appear beside a
// curve that is drawn. `update` queues a repaint and does not draw at once, which lets several
// calls in a row end in one painting.
void ChopperPlot::setCurves(const std::optional<ChopperCurve> &proposed, const std::optional<ChopperCurve> &current,
                            const QString &noCurrent)
{
    m_proposed = proposed;
    m_current = current;
    m_noCurrent = current ? QString() : noCurrent;
    update();
}

// These words also choose the swatches: `paintEvent` looks for "proposed" at the start, "window"
// at the end and "no cycle" inside. A change of wording here has to be matched there. The reason
// for a missing curve gets an entry only beside a proposal; with no curve at all, the reason is
// written across the plot instead.
QStringList ChopperPlot::legend() const
{
    QStringList entries;
    if (m_proposed)
        entries << QStringLiteral("proposed") << QStringLiteral("proposed hysteresis window");
    if (m_current)
        entries << QStringLiteral("the window's settings") << QStringLiteral("the window's hysteresis window");
    else if (m_proposed && !m_noCurrent.isEmpty())
        entries << QStringLiteral("the window's settings: no cycle, %1").arg(m_noCurrent);
    return entries;
}

void ChopperPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().text().color());
    // The curves that exist are gathered so that one frame spans them all; with separate axes the
    // two cycles could not be compared by eye.
    std::vector<ChopperCurve> curves;
    for (const std::optional<ChopperCurve> *curve : {&m_proposed, &m_current})
        if (*curve)
            curves.push_back(**curve);
    if (curves.empty()) {
        painter.drawText(rect(), Qt::AlignCenter,
                         m_noCurrent.isEmpty() ? QStringLiteral("Type the motor's values to see a chopper cycle.")
                                               : m_noCurrent);
        return;
    }
    // No frame means that the curves could not be given axes, so a sentence takes the place of the
    // plot and the scaling below is not reached.
    const std::optional<ChopperPlotFrame> frame = chopperPlotFrame(curves);
    if (!frame) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("The cycle is beyond what can be drawn."));
        return;
    }

    // The margins hold the tick labels and the titles, clear of the axes;
    // the legend has a column on the right.
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    // The left margin follows the widest number on the current axis, measured with the same
    // `tickText` that draws it. Its extra 10 pixels hold the 4 pixel tick mark and the gap before
    // the label.
    int labelWidth = 0;
    for (double tick : frame->current.ticks)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(tickText(tick, frame->current.step)));
    const QStringList entries = legend();
    // The legend takes a third of the width up to 220 pixels: 213 of 640, but 220 of 900.
    const int legendWidth = std::min(width() / 3, 220);
    const double left = labelWidth + 10, top = line + 8;
    // The two text lines and 10 pixels taken off below are the time labels, which start 4 pixels
    // under the axis, and the title, which starts one line and 6 pixels under it and so ends 4
    // pixels above the widget's edge.
    const QRectF area(left, top, width() - left - legendWidth - 16, height() - top - 2 * line - 10);
    // With less than 40 pixels either way the plot stays blank. This also keeps a negative width
    // or height, possible in a small widget with a large font, out of the scaling.
    if (area.width() < 40 || area.height() < 40)
        return;
    const PlotAxis &time = frame->time, &current = frame->current;
    // Both maps are linear over the frame's range, which must not be empty as it is the divisor.
    // On an axis from 0 to 50 µs, 25 µs falls in the middle of the area.
    const auto x = [&](double t) { return area.left() + (t - time.least) / (time.most - time.least) * area.width(); };
    // Widget coordinates grow downwards, so the current is measured up from the bottom edge: the
    // least value lies on the time axis and the greatest at the top.
    const auto y = [&](double i) {
        return area.bottom() - (i - current.least) / (current.most - current.least) * area.height();
    };

    // The grid, the ticks and their numbers.
    QColor grid = palette().text().color();
    grid.setAlpha(40);
    for (double t : time.ticks) {
        painter.setPen(grid);
        painter.drawLine(QPointF(x(t), area.top()), QPointF(x(t), area.bottom()));
        painter.setPen(palette().text().color());
        painter.drawLine(QPointF(x(t), area.bottom()), QPointF(x(t), area.bottom() + 4));
        // The box reaches 40 pixels to either side of the tick, so that centring the text in it
        // centres the number under its mark.
        painter.drawText(QRectF(x(t) - 40, area.bottom() + 4, 80, line), Qt::AlignHCenter, tickText(t, time.step));
    }
    for (double i : current.ticks) {
        painter.setPen(grid);
        painter.drawLine(QPointF(area.left(), y(i)), QPointF(area.right(), y(i)));
        painter.setPen(palette().text().color());
        painter.drawLine(QPointF(area.left() - 4, y(i)), QPointF(area.left(), y(i)));
        painter.drawText(QRectF(0, y(i) - line / 2.0, area.left() - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                         tickText(i, current.step));
    }
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    painter.drawText(QRectF(area.left(), area.bottom() + line + 6, area.width(), line), Qt::AlignHCenter,
                     QStringLiteral("time (µs)"));
    painter.drawText(QRectF(2, 2, area.right(), line), Qt::AlignLeft, QStringLiteral("coil current (mA)"));

    // Each setting: its band with its edges, then its curve.
    const auto draw = [&](const std::optional<ChopperCurve> &curve, bool proposed) {
        if (!curve)
            return;
        const QRectF band(QPointF(area.left(), y(curve->bandTop)), QPointF(area.right(), y(curve->bandBottom)));
        painter.fillRect(band, bandBrush(proposed));
        painter.setPen(edgePen(proposed));
        painter.drawLine(band.topLeft(), band.topRight());
        painter.drawLine(band.bottomLeft(), band.bottomRight());
        QPainterPath path;
        // The path starts at the first point, so a curve given to the plot must have at least one.
        path.moveTo(x(curve->points.front().microseconds), y(curve->points.front().milliamperes));
        for (const ChopperCurve::Point &p : curve->points)
            path.lineTo(x(p.microseconds), y(p.milliamperes));
        painter.setPen(QPen(proposed ? ProposedColour : CurrentColour, 2));
        painter.drawPath(path);
    };
    // The clip keeps wide pens and bands inside the axes. It has to be undone before the legend,
    // which lies to the right of the area and would otherwise be cut away.
    painter.save();
    painter.setClipRect(area);
    // The proposal is drawn second so that its curve lies on top where the two cross.
    draw(m_current, false);
    draw(m_proposed, true);
    painter.restore();

    // The legend: a swatch and its words for each entry, wrapped.
    double legendY = top;
    // The area ends 16 pixels before the legend's column, so this is the column's left edge. The
    // words start 24 pixels further in, past the 18 pixel swatch.
    const double legendX = area.right() + 16;
    for (const QString &entry : entries) {
        // The kind of swatch is read from the entry's own words: a filled box for a band, a dotted
        // line for a cycle that is missing, a solid bar for a curve.
        const bool proposed = entry.startsWith(QStringLiteral("proposed"));
        const bool band = entry.endsWith(QStringLiteral("window"));
        const QRectF swatch(legendX, legendY + line / 2.0 - (band ? 5 : 1), 18, band ? 10 : 3);
        if (band) {
            painter.fillRect(swatch, bandBrush(proposed));
            painter.setPen(edgePen(proposed));
            painter.drawRect(swatch);
        } else if (entry.contains(QStringLiteral("no cycle"))) {
            painter.setPen(QPen(CurrentColour, 2, Qt::DotLine));
            painter.drawLine(swatch.topLeft(), swatch.topRight());
        } else {
            painter.fillRect(swatch, proposed ? ProposedColour : CurrentColour);
        }
        painter.setPen(palette().text().color());
        const QRectF words(legendX + 24, legendY, legendWidth - 24, height() - legendY);
        // The wrapped height is measured before moving on, so an entry that takes three lines
        // pushes the next one down by three lines and 4 pixels.
        const QRectF used = painter.boundingRect(words, Qt::AlignLeft | Qt::TextWordWrap, entry);
        painter.drawText(words, Qt::AlignLeft | Qt::TextWordWrap, entry);
        legendY += used.height() + 4;
    }
}

// The settings are copied, so a proposal keeps resting on the same values while the dialog is
// open. No signal can reach `recompute` while the widgets are being made: the fields get their
// text, and the blank time its index, before they are connected. This matters because `recompute`
// uses widgets that are made last, such as the OK button.
TuneDialog::TuneDialog(const SettingsModel &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("TuneDialog"));
    setWindowTitle(QStringLiteral("Tune from Motor"));
    // On a screen too small for the dialog, all of it scrolls but the
    // warning and the buttons.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("TuningContent"));
    const auto field = [this, content](const char *name, const QString &text) {
        auto *edit = new QLineEdit(text, content);
        edit->setObjectName(QLatin1String(name));
        connect(edit, &QLineEdit::textChanged, this, &TuneDialog::recompute);
        return edit;
    };
    // Made in the order of the layout, which is the order of the tab key.
    const std::optional<MotorConstants> known = settings.motor;
    // With no known motor the four motor fields start empty, which `recompute` answers with a
    // request to type them and not with an error on one field.
    m_supply = field("Supply", known ? startText(known->supplyVolts) : QString());
    m_resistance = field("Resistance", known ? startText(known->resistanceOhms) : QString());
    m_inductance = field("Inductance", known ? startText(known->inductanceMillihenries) : QString());
    m_current = field("RatedCurrent", known ? startText(known->currentAmperes) : QString());
    // The options hold hertz but the label asks for kHz. The division here and the factor of 1000
    // in `recompute` must stay a pair, as must the 1e6 of the clock.
    m_frequency = field("ChopperFrequency", startText(TuningOptions{}.chopperHertz / 1000));
    m_blank = new QComboBox(content);
    m_blank->setObjectName(QStringLiteral("BlankTime"));
    // The clock count travels as the item's data, so `recompute` reads the number back without
    // parsing the text shown.
    for (int clocks : BlankClockItems)
        m_blank->addItem(QStringLiteral("%1 clocks").arg(clocks), clocks);
    // Chosen before the connection below, since a change of index would otherwise run `recompute`
    // on a dialog half made.
    m_blank->setCurrentIndex(1);
    connect(m_blank, &QComboBox::currentIndexChanged, this, &TuneDialog::recompute);
    m_clock = field("Clock", startText(TuningOptions{}.clockHertz / 1e6));
    // Left empty on purpose: an empty hold field is not a mistake but leaves the hold current to
    // the default in `TuningOptions`.
    m_hold = field("HoldCurrent", QString());
    m_hold->setPlaceholderText(QStringLiteral("half the run current"));

    // The keys are apart from the buttons' O and C.
    auto *motorForm = new QFormLayout;
    motorForm->addRow(QStringLiteral("&Supply voltage (V):"), m_supply);
    motorForm->addRow(QStringLiteral("Coil &resistance (ohm):"), m_resistance);
    motorForm->addRow(QStringLiteral("Coil &inductance (mH):"), m_inductance);
    motorForm->addRow(QStringLiteral("R&ated current (A RMS):"), m_current);
    auto *optionForm = new QFormLayout;
    optionForm->addRow(QStringLiteral("Chopper &frequency (kHz):"), m_frequency);
    optionForm->addRow(QStringLiteral("&Blank time (36 for long cables):"), m_blank);
    optionForm->addRow(QStringLiteral("Cloc&k (MHz):"), m_clock);
    optionForm->addRow(QStringLiteral("&Hold current (A RMS):"), m_hold);
    auto *forms = new QHBoxLayout;
    forms->addLayout(motorForm);
    forms->addLayout(optionForm);

    // Every text wraps to the width there is, so that none is cut.
    m_shown = new QLabel(content);
    m_shown->setObjectName(QStringLiteral("TuningProposal"));
    m_shown->setTextFormat(Qt::RichText);
    m_shown->setWordWrap(true);
    m_shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The room of the proposal's nine rows, so that the plot does not move
    // as a proposal comes and goes.
    m_shown->setMinimumHeight(9 * (fontMetrics().height() + 4));
    m_currents = new QLabel(content);
    m_currents->setObjectName(QStringLiteral("TuningCurrents"));
    m_currents->setWordWrap(true);
    m_plot = new ChopperPlot(content);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addLayout(forms);
    contentLayout->addWidget(m_shown);
    contentLayout->addWidget(m_currents);
    contentLayout->addWidget(m_plot, 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("TuningScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the content, which was made without a parent. Being
    // resizable, it gives the content its own width, and the wrapped labels follow that.
    m_scroll->setWidget(content);

    // The warning beside OK, always in sight.
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("TuningWarning"));
    m_warning->setWordWrap(true);
    m_warning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette warningPalette = m_warning->palette();
    warningPalette.setColor(QPalette::WindowText, CurrentColour);
    m_warning->setPalette(warningPalette);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = m_buttons->button(QDialogButtonBox::Ok);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_warning, 1);
    bottom->addWidget(m_buttons, 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(bottom);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // No typed value could help in this case, so the inputs are turned off; `recompute` then shows
    // the reason and leaves OK off.
    if (!settings.senseResistorSent().givesCurrent()) {
        for (QWidget *input : std::initializer_list<QWidget *>{m_supply, m_resistance, m_inductance, m_current,
                                                               m_frequency, m_blank, m_clock, m_hold})
            input->setEnabled(false);
    }
    // The first run must come last, when all the widgets exist. It fills the texts, sets OK and
    // gives the dialog its first size.
    recompute();
}

// As large as what it shows, up to the screen: there the content scrolls
// and the warning and the buttons stay in sight. It grows as a warning or a
// longer text comes, and never shrinks under the user.
void TuneDialog::fitToContent()
{
    // Without a screen the limits are Qt's largest widget size, so the placing below changes
    // nothing.
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize room = roomOnScreen(this);
    QWidget *content = m_scroll->widget();
    const QMargins margins = layout()->contentsMargins();
    // Zero before the dialog is shown, so the first size comes from the content alone. Afterwards
    // the present width is a lower bound, which keeps a size the user has dragged out.
    const int shown = isVisible() ? this->width() : 0;
    int width = std::min(std::max(content->sizeHint().width() + margins.left() + margins.right(), shown), room.width());
    // The height depends on the width because the texts wrap, so the width has to be settled
    // first.
    const int contentHeight = content->layout()->totalHeightForWidth(width - margins.left() - margins.right());
    // The warning takes the width its row leaves beside the buttons.
    const int buttonsWidth = m_buttons->sizeHint().width() + layout()->spacing();
    // The bottom row is as tall as the taller of the warning and the buttons. An empty warning
    // counts as nothing, so that it does not claim a line of its own.
    const int bottom = std::max(m_warning->text().isEmpty() ? 0 : m_warning->heightForWidth(width - buttonsWidth
                                                                                          - margins.left()
                                                                                          - margins.right()),
                                m_buttons->sizeHint().height());
    int height = margins.top() + contentHeight + layout()->spacing() + bottom + margins.bottom();
    if (height > room.height())   // the content scrolls: room for its scroll bar
        width = std::min(width + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll), room.width());
    height = std::min(std::max(height, isVisible() ? this->height() : 0), room.height());
    resize(width, height);
    // Grown while shown: kept on the screen.
    if (isVisible()) {
        // The frame's rectangle is used because `move` also places the frame, title bar included.
        QRect placed = frameGeometry();
        // Bottom and right are pulled in first, top and left last, so the top left corner wins if
        // the dialog is larger than the screen. On a screen ending at 1079, a bottom at 1100 moves
        // the dialog up by 21.
        placed.moveBottom(std::min(placed.bottom(), available.bottom()));
        placed.moveRight(std::min(placed.right(), available.right()));
        placed.moveTop(std::max(placed.top(), available.top()));
        placed.moveLeft(std::max(placed.left(), available.left()));
        move(placed.topLeft());
    }
}

// The wrong field shows it; the others as they are.
void TuneDialog::markWrong(MotorField field)
{
    // The blank time is absent because it is chosen from a list and cannot be mistyped.
    const std::pair<QLineEdit *, MotorField> fields[] = {
        {m_supply, MotorField::Supply},       {m_resistance, MotorField::Resistance},
        {m_inductance, MotorField::Inductance}, {m_current, MotorField::Current},
        {m_frequency, MotorField::Frequency}, {m_clock, MotorField::Clock},
        {m_hold, MotorField::Hold},
    };
    for (const auto &[edit, which] : fields) {
        // Each field starts again from the dialog's own palette, which wipes the mark of the last
        // run. `MotorField::None` matches no row and so clears them all.
        QPalette shade = palette();
        if (which == field)
            shade.setColor(QPalette::Base, QColor(0xff, 0xe0, 0xe0));
        edit->setPalette(shade);
    }
}

// The proposal for what is typed, made on the window's settings as they
// were when the dialog opened, with what each setting gives beside it.
void TuneDialog::recompute()
{
    // Cleared before anything else, so that whichever way the method ends early, no proposal from
    // older text is left for the caller.
    m_proposal.reset();
    // A sense resistor that gives no current gives no currents to propose,
    // and no ripple to reckon with them.
    if (const SenseResistor resistor = m_settings.senseResistorSent(); !resistor.givesCurrent()) {
        const QString noCurrent = noCurrentText(resistor);
        m_ok->setEnabled(false);
        m_shown->setText(noCurrent.toHtmlEscaped());
        m_currents->clear();
        m_warning->clear();
        m_plot->setCurves(std::nullopt, std::nullopt, noCurrent);
        fitToContent();
        return;
    }
    QString problem;
    MotorField wrong = MotorField::None;
    // Each field as --motor reads its value, with its decimal separators, a
    // number without a unit in the unit its label names.
    const auto read = [&](QLineEdit *edit, MotorField field, const char *name, MotorQuantity quantity,
                          double bareFactor) -> double {
        // The first problem stops the reading: later fields return 0 unread, so one field is
        // marked and one sentence shown. The order of the calls below therefore decides which
        // mistake the user hears of first.
        if (!problem.isEmpty())
            return 0;
        QString why;
        const std::optional<double> value = readMotorQuantity(edit->text(), quantity, bareFactor, CommandLineSeparators, &why);
        if (!value) {
            wrong = field;
            problem = QStringLiteral("%1: %2.").arg(QLatin1String(name), edit->text().trimmed().isEmpty()
                                                                             ? QStringLiteral("type it")
                                                                             : why);
        }
        // The 0 is a filler and not a value to use; `proposeTuning` is called only if no field had
        // a problem.
        return value.value_or(0);
    };
    const bool nothingTyped = m_supply->text().trimmed().isEmpty() && m_resistance->text().trimmed().isEmpty()
                              && m_inductance->text().trimmed().isEmpty() && m_current->text().trimmed().isEmpty();
    m_motor.supplyVolts = read(m_supply, MotorField::Supply, "Supply voltage", MotorQuantity::Voltage, 1);
    m_motor.resistanceOhms = read(m_resistance, MotorField::Resistance, "Coil resistance", MotorQuantity::Resistance, 1);
    m_motor.inductanceMillihenries
        = read(m_inductance, MotorField::Inductance, "Coil inductance", MotorQuantity::Inductance, 1);
    m_motor.currentAmperes = read(m_current, MotorField::Current, "Rated current", MotorQuantity::Current, 1);
    // Starting from fresh options makes a cleared hold field go back to the default, where the old
    // number would otherwise linger.
    m_options = TuningOptions{};
    // The factor applies to a bare number: 20 typed here is read as 20 kHz and stored as 20000.
    m_options.chopperHertz
        = read(m_frequency, MotorField::Frequency, "Chopper frequency", MotorQuantity::Frequency, 1000);
    m_options.blankClocks = m_blank->currentData().toInt();
    m_options.clockHertz = read(m_clock, MotorField::Clock, "Clock", MotorQuantity::Frequency, 1e6);
    if (!m_hold->text().trimmed().isEmpty())
        m_options.holdAmperes = read(m_hold, MotorField::Hold, "Hold current", MotorQuantity::Current, 1);
    // This comes after the reads so that it can replace their complaint about the empty supply
    // field and leave that field unmarked.
    if (nothingTyped) {
        wrong = MotorField::None;
        problem = QStringLiteral("Type the supply voltage, the coil's resistance and inductance and the rated current.");
    } else if (problem.isEmpty()) {
        // Values that read well one by one may still give no proposal. The reason and the field to
        // mark then come back through the two pointers.
        m_proposal = proposeTuning(m_settings, m_motor, m_options, &problem, &wrong);
        problem = sentence(problem);
        // A problem that ends in a question keeps its question mark and gets no full stop after
        // it.
        if (!problem.isEmpty() && !problem.endsWith(u'?'))
            problem += u'.';
    }
    markWrong(wrong);
    m_ok->setEnabled(bool(m_proposal));
    if (!m_proposal) {
        // The label shows rich text, so the problem, which may quote what was typed, is escaped to
        // appear as plain characters.
        m_shown->setText(problem.toHtmlEscaped());
        m_currents->clear();
        m_warning->clear();
        m_plot->setCurves(std::nullopt, std::nullopt);
        fitToContent();
        return;
    }

    const ChopperTuning &p = *m_proposal;
    const ChopperTiming &t = p.timing;
    const QString range = p.drive.senseVoltageItem == 1 ? QStringLiteral("165 mV") : QStringLiteral("310 mV");
    const QString run = shownAmperes(p.runAmperes) + QStringLiteral(" RMS");
    // Each row is a name, a value and a note. They go into the table as markup, which is what lets
    // the off time's note use a subscript. The label's minimum height is reckoned for these nine
    // rows, so another row needs a change there too. The cycle's length is 1000 divided by the
    // kHz: 20 kHz gives 50 µs.
    const QList<QStringList> rows = {
        {QStringLiteral("Sense voltage"), range, QStringLiteral("the range for the rated current")},
        {QStringLiteral("Drive scale"), QString::number(p.drive.scale),
         p.belowRating.isEmpty() ? run : p.belowRating},
        {QStringLiteral("Hold scale"), QString::number(p.hold.scale),
         shownAmperes(p.holdAmperes) + QStringLiteral(" RMS")
             + (p.holdAtLeast ? QStringLiteral(", the least the board gives") : QString())},
        {QStringLiteral("Chopper Mode"), QStringLiteral("spreadCycle"), QString()},
        {QStringLiteral("Blank Time"), QStringLiteral("%1 clocks").arg(BlankClockItems[t.blankItem]),
         QStringLiteral("%1 µs: %2 mA in the blank time").arg(shown(t.blankMicroseconds, 2), shown(t.blankRippleMilliamperes, 1))},
        {QStringLiteral("Driver off Time"), QString::number(t.offTime),
         QStringLiteral("t<sub>OFF</sub> %1 µs; a cycle of %2 µs, about %3 kHz; %4 mA in the slow decay")
             .arg(shown(t.offMicroseconds, 2), shown(1000 / t.chopperKilohertz, 1), shown(t.chopperKilohertz, 1),
                  shown(t.slowDecayRippleMilliamperes, 1))},
        {QStringLiteral("Hysteresis DEC"), QStringLiteral("16 clocks"), QStringLiteral("the fastest")},
        {QStringLiteral("Hysteresis START"), QString::number(t.hysteresisStart),
         QStringLiteral("a window of %1 mA").arg(shown(t.hysteresisMilliamperes, 1))},
        {QStringLiteral("Hysteresis END"), QString::number(t.hysteresisEnd), QStringLiteral("h = %1").arg(t.hysteresisSteps)},
    };
    QString html = QStringLiteral("<table cellspacing=\"2\">");
    for (const QStringList &row : rows)
        html += QStringLiteral("<tr><td>%1</td><td><b>%2</b></td><td>%3</td></tr>").arg(row[0], row[1], row[2]);
    m_shown->setText(html + QStringLiteral("</table>"));
    m_warning->setText(p.warning());

    // The cycle is reckoned at the run current the proposal really gives, which need not be the
    // rated current typed.
    const ChopperCycle proposed{{m_motor.supplyVolts, m_motor.resistanceOhms, m_motor.inductanceMillihenries,
                                 p.runAmperes},
                                m_options.clockHertz, t.blankItem, t.offTime, t.hysteresisStart, t.hysteresisEnd};
    QString noCycle;
    // The window's settings are modelled on the same motor values and clock as the proposal, so
    // the two curves differ by the settings alone. Without a cycle, `noCycle` goes to the legend
    // as the reason.
    const std::optional<ChopperCycle> windows = modelCycle(m_settings, proposed.motor, m_options.clockHertz, &noCycle);
    const ChopperCurve curve = chopperCurve(proposed);
    // The peak as the window's Peak display shows it.
    const QString peak = peakAmpereText(m_settings.peakCurrent(p.drive.senseVoltageItem, p.drive.scale),
                                        decimalSeparator());
    m_currents->setText(QStringLiteral("The ripples and the window beside the settings are the method's, at the run "
                                       "current (%1); the plot and the chopper frequency are one cycle at the top of "
                                       "the sine wave, at its peak (%2), and the plot's window is "
                                       "(HSTRT + HEND + 8) * I_peak / 496.")
                            .arg(run, peak));
    m_plot->setCurves(curve, windows ? std::optional(chopperCurve(*windows)) : std::nullopt, noCycle);
    // Last, because the size is worked out from the texts just set; called earlier, it would fit
    // the previous ones.
    fitToContent();
}
