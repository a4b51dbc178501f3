#pragma once
// "Advanced...": the fields a person may tune that no panel control shows
// (coolStep, the step pulse edges, the read-out selection; see
// AdvancedFields), each with the field table's meaning and its values, and
// coolStep's current range in amperes (in scales alone where the sense
// resistor gives no current). A value the board holds beyond those offered
// (a read-out selection of 3) is an item of its own, "3 (reserved)". OK
// writes them as one model operation.

#include "settings/settings_model.h"

#include <QDialog>

class QComboBox;
class QLabel;

class AdvancedDialog : public QDialog
{
    Q_OBJECT
public:
    AdvancedDialog(const SettingsModel &settings, QWidget *parent = nullptr);
    AdvancedValues values() const;

private:
    void showCoolStepRange();

    const SettingsModel m_settings;
    QComboBox *m_fields[AdvancedFieldCount] = {};
    QLabel *m_range = nullptr;
};
