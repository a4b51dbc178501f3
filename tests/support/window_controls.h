#pragma once
// The window's controls, actions and menus as a user reaches them: by the
// object names the layout (ui/settings_window.ui) and the menus give them,
// never by the window's members. A name the window does not hold ends the
// test program at once, naming it.

#include "ui/settings_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QString>

// The child of `window` of that type and name.
template <typename T>
T *windowChild(const QObject &window, const QString &name)
{
    T *child = window.findChild<T *>(name);
    if (!child)
        qFatal("the window holds no %s named \"%s\"", T::staticMetaObject.className(), qPrintable(name));
    return child;
}

// The window's controls and actions, looked up once, under their object
// names.
struct WindowControls
{
    explicit WindowControls(const SettingsWindow &form) : m_form(form) {}

private:
    const SettingsWindow &m_form;
    template <typename T>
    T *named(const char *name) const { return windowChild<T>(m_form, QLatin1String(name)); }

public:
    QLineEdit *boardIdEdit = named<QLineEdit>("boardIdEdit");
    QLabel *boardIdCaption = named<QLabel>("boardIdCaption");
    QGroupBox *portGroup = named<QGroupBox>("portGroup");
    QComboBox *portComboBox = named<QComboBox>("portComboBox");
    QPushButton *connectButton = named<QPushButton>("connectButton");
    QPushButton *readButton = named<QPushButton>("readButton");
    QPushButton *writeButton = named<QPushButton>("writeButton");
    QLabel *steppingOffLabel = named<QLabel>("steppingOffLabel");

    QDoubleSpinBox *senseResistorSpinBox = named<QDoubleSpinBox>("senseResistorSpinBox");
    QLabel *senseResistorCaption = named<QLabel>("senseResistorCaption");
    QComboBox *senseVoltageComboBox = named<QComboBox>("senseVoltageComboBox");
    QGroupBox *driveCurrentGroup = named<QGroupBox>("driveCurrentGroup");
    QSpinBox *driveScaleSpinBox = named<QSpinBox>("driveScaleSpinBox");
    QLabel *drivePeakLabel = named<QLabel>("drivePeakLabel");
    QLabel *driveRmsLabel = named<QLabel>("driveRmsLabel");
    QSpinBox *holdScaleSpinBox = named<QSpinBox>("holdScaleSpinBox");
    QLabel *holdRmsLabel = named<QLabel>("holdRmsLabel");
    QCheckBox *shortProtectionCheckBox = named<QCheckBox>("shortProtectionCheckBox");
    QComboBox *shortDelayComboBox = named<QComboBox>("shortDelayComboBox");

    QGroupBox *chopperGroup = named<QGroupBox>("chopperGroup");
    QComboBox *chopperModeComboBox = named<QComboBox>("chopperModeComboBox");
    QComboBox *blankTimeComboBox = named<QComboBox>("blankTimeComboBox");
    QSpinBox *offTimeSpinBox = named<QSpinBox>("offTimeSpinBox");
    QComboBox *hysteresisDecrementComboBox = named<QComboBox>("hysteresisDecrementComboBox");
    QComboBox *fastDecayTimeComboBox = named<QComboBox>("fastDecayTimeComboBox");
    QSpinBox *hysteresisEndSpinBox = named<QSpinBox>("hysteresisEndSpinBox");
    QSpinBox *hysteresisStartSpinBox = named<QSpinBox>("hysteresisStartSpinBox");
    QCheckBox *comparatorOffCheckBox = named<QCheckBox>("comparatorOffCheckBox");
    QCheckBox *randomOffTimeCheckBox = named<QCheckBox>("randomOffTimeCheckBox");
    QLabel *driverOffLabel = named<QLabel>("driverOffLabel");

    QCheckBox *interpolationCheckBox = named<QCheckBox>("interpolationCheckBox");
    QComboBox *resolutionComboBox = named<QComboBox>("resolutionComboBox");
    QCheckBox *stallGuardFilterCheckBox = named<QCheckBox>("stallGuardFilterCheckBox");
    QSpinBox *stallGuardThresholdSpinBox = named<QSpinBox>("stallGuardThresholdSpinBox");
    QComboBox *highSideSlopeComboBox = named<QComboBox>("highSideSlopeComboBox");
    QComboBox *lowSideSlopeComboBox = named<QComboBox>("lowSideSlopeComboBox");

    QAction *undoAction = named<QAction>("ActionUndo");
    QAction *redoAction = named<QAction>("ActionRedo");
    QAction *revertAction = named<QAction>("ActionRevert");
    QAction *tuneAction = named<QAction>("ActionTuneFromMotor");
    QAction *advancedAction = named<QAction>("ActionAdvanced");
    QAction *aboutAction = named<QAction>("ActionAbout");
    QMenu *recentMenu = named<QMenu>("recentMenu");
};

// The port list refreshed as a user refreshes it: by opening it (the list
// is filled anew as it opens), then closing it.
inline void refreshPortList(const SettingsWindow &form)
{
    QComboBox *ports = windowChild<QComboBox>(form, QStringLiteral("portComboBox"));
    ports->showPopup();
    ports->hidePopup();
}
