// Read Settings and Write Settings: the two actions that send commands.

#include "link/board_session.h"
#include "ui/messages.h"
#include "ui/settings_window.h"

void SettingsWindow::onReadClicked()
{
    if (!m_session->isConnected() || m_session->isBusy())
        return;
    m_verifyAfterWrite = m_verifyPending = m_verifying = false;   // a read of its own
    m_session->read();
    showSessionState();
}

void SettingsWindow::onWriteClicked()
{
    if (!m_session->isConnected() || m_session->isBusy())
        return;
    m_verifyAfterWrite = m_verifyPending = m_verifying = false;   // Write and Verify asks for it after
    if (const QString unsendable = m_model.unsendable(); !unsendable.isEmpty()) {
        showMessage(unsendable);
        return;
    }
    m_sentSettings = m_model.settings();
    m_sentModel = m_model;
    m_session->write(m_sentSettings.identification, m_sentSettings.senseResistor, m_sentSettings.words);
    showSessionState();
}
