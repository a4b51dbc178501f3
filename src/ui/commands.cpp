// Read Settings and Write Settings: the two actions that send commands.

#include "link/exchange.h"
#include "link/protocol.h"
#include "ui/messages.h"
#include "ui/settings_window.h"

#include <QTimer>

// Starts an exchange and the reply ticks; false (the window disconnected)
// when the device turned out to be gone.
bool SettingsWindow::startExchangeOrLose()
{
    if (!startExchange(m_link, replyTimer->isActive())) {
        portLost();
        return false;
    }
    replyTimer->setInterval(ReplyTickMs);
    replyTimer->start();
    setCursor(Qt::BusyCursor);   // until the exchange ends
    return true;
}

void SettingsWindow::onReadClicked()
{
    if (!m_link.connected || !startExchangeOrLose())
        return;
    sendReadRequest(m_link);
}

void SettingsWindow::onWriteClicked()
{
    if (!m_link.connected)
        return;
    if (const QString unsendable = m_model.unsendable(); !unsendable.isEmpty()) {
        showMessage(unsendable);
        return;
    }
    if (!startExchangeOrLose())
        return;
    m_sentSettings = m_model.settings();
    m_sentModel = m_model;
    if (sendWriteCommands(m_link, m_sentSettings.identification, m_sentSettings.senseResistor, m_sentSettings.words)
        < WordCount)
        portLost();
}
