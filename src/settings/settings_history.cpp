/*
 * Keeps the steps in one list split by m_done, where a new step drops the undone ones and beyond
 * StepLimit the oldest goes.
 */
#include "settings/settings_history.h"

bool SettingsHistory::push(const SettingsModel &before, const SettingsModel &after, const QString &text)
{
    if (before == after)
        return false;
    m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(m_done), m_steps.end());
    m_steps.push_back({before, after, text});
    if (m_steps.size() > StepLimit)
        m_steps.erase(m_steps.begin());
    // Set after any removal, so the new step counts as done.
    m_done = m_steps.size();
    return true;
}

void SettingsHistory::clear()
{
    m_steps.clear();
    m_done = 0;
}
