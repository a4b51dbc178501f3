#pragma once
// The motor current in amperes, as a motor's datasheet gives it: a small
// dialog that asks for the drive and the hold current (RMS) and shows what
// the window's settings make of them before they are taken.

#include "settings/settings_model.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class MotorCurrentDialog : public QDialog
{
    Q_OBJECT
public:
    // Starts from the currents the settings give now. A sense resistor that
    // gives none (below 1 mohm) leaves the fields empty and OK off, and the
    // dialog says so as the window's current displays do.
    MotorCurrentDialog(const SettingsModel &settings, QWidget *parent = nullptr);

    // The currents asked, in amperes RMS; no hold current when its field
    // was left empty, or as it started where the drive current changes
    // the range: the hold current the settings have is then kept, as near
    // as the new range gives it. Valid once the dialog has been accepted.
    double driveAmperes() const { return m_driveAmperes; }
    std::optional<double> holdAmperes() const { return m_holdAmperes; }

private:
    void recompute();
    // Whether the drive current asked takes another sense voltage range
    // than the settings have.
    bool changesRange(double driveAmperes) const;

    const SettingsModel m_settings;
    double m_driveAmperes = 0;
    std::optional<double> m_holdAmperes;
    QLineEdit *m_drive = nullptr;
    QLineEdit *m_hold = nullptr;
    QString m_holdAtStart;
    QLabel *m_shown = nullptr;
    QPushButton *m_ok = nullptr;
};
