#pragma once
// "Tune from Motor...": the motor's supply voltage, coil resistance and
// inductance and rated current (and, optional, the chopper frequency, the
// blank time and the clock) give chopper settings and currents
// (settings/chopper_tuning.h). The dialog shows the proposal, what each
// setting gives and one chopper cycle of the coil current for the proposal
// and for the window's settings, updated as the user types.

#include "settings/chopper_tuning.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// One chopper cycle of each of two settings drawn against time (µs) and
// current (mA) on axes at round numbers (chopperPlotFrame): each setting's
// hysteresis window as a band and its curve in its own colour, and a legend
// with an entry for each, or why the window's settings draw no cycle.
class ChopperPlot : public QWidget
{
    Q_OBJECT
public:
    explicit ChopperPlot(QWidget *parent = nullptr);
    // `noCurrent`: why there is no curve for the window's settings, when
    // there is a proposal but none.
    void setCurves(const std::optional<ChopperCurve> &proposed, const std::optional<ChopperCurve> &current,
                   const QString &noCurrent = QString());
    // The legend's entries, as drawn.
    QStringList legend() const;
    // The proposal's cycle, as drawn.
    const std::optional<ChopperCurve> &proposedCurve() const { return m_proposed; }
    QSize sizeHint() const override { return {640, 300}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<ChopperCurve> m_proposed;
    std::optional<ChopperCurve> m_current;
    QString m_noCurrent;
};

class TuneDialog : public QDialog
{
    Q_OBJECT
public:
    // Starts from the motor the settings know, if any. A sense resistor
    // that gives no current (below 1 mohm) gives nothing to propose: the
    // dialog says so as the window's current displays do, and OK stays off.
    TuneDialog(const SettingsModel &settings, QWidget *parent = nullptr);

    // What was typed; valid once the dialog has been accepted.
    MotorConstants motor() const { return m_motor; }
    TuningOptions options() const { return m_options; }
    const std::optional<ChopperTuning> &proposal() const { return m_proposal; }

private:
    void recompute();
    void markWrong(MotorField field);
    void fitToContent();

    const SettingsModel m_settings;
    MotorConstants m_motor;
    TuningOptions m_options;
    std::optional<ChopperTuning> m_proposal;
    QLineEdit *m_supply = nullptr;
    QLineEdit *m_resistance = nullptr;
    QLineEdit *m_inductance = nullptr;
    QLineEdit *m_current = nullptr;
    QLineEdit *m_frequency = nullptr;
    QComboBox *m_blank = nullptr;
    QLineEdit *m_clock = nullptr;
    QLineEdit *m_hold = nullptr;
    QLabel *m_shown = nullptr;
    QLabel *m_currents = nullptr;
    QLabel *m_warning = nullptr;
    ChopperPlot *m_plot = nullptr;
    QScrollArea *m_scroll = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QPushButton *m_ok = nullptr;
};
