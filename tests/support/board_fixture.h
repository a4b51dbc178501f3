#pragma once
// The window connected to the virtual board over a pseudo-terminal: real
// bytes on a real serial device, with the modal boxes answered. Where the
// system has no pseudo-terminals, or with VIRTUAL_BOARD_LINE=in-process,
// the board serves on a line inside the program, with the same bytes.

#include "support/modal_answerer.h"
#include "support/wait_until.h"
#include "support/window_controls.h"
#include "ui/settings_window.h"
#include "virtual_board.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

struct BoardFixture
{
    explicit BoardFixture(virtualboard::Options options = {})
        : board(std::make_unique<virtualboard::VirtualBoard>(withLineAsked(std::move(options))))
    {
        started = board->start();
    }

    static virtualboard::Options withLineAsked(virtualboard::Options options)
    {
        if (qEnvironmentVariable("VIRTUAL_BOARD_LINE") == QLatin1String("in-process"))
            options.line = virtualboard::Line::InProcess;
        return options;
    }

    QString path() const { return QString::fromStdString(board->slavePath()); }

    // Connects as the user does: the port in the list, a click on "Verbinden";
    // returns once the connect has ended (the board's read may go on).
    void connect(const QString &port)
    {
        controls.portComboBox->clear();
        controls.portComboBox->addItem(port);
        controls.portComboBox->setCurrentIndex(0);
        controls.connectButton->click();
        // A connect that failed has said so once this returns.
        waitUntil([this] {
            const BoardSession::State state = form.session().state();
            return state != BoardSession::State::Connecting
                   && (state != BoardSession::State::Disconnected || !form.isBusy());
        }, 5000);
    }
    void connect() { connect(path()); }

    // Waits until the exchange under way has ended (the timer stopped).
    bool waitIdle(int timeoutMs = 5000)
    {
        return waitUntil([this] { return !form.isBusy(); }, timeoutMs);
    }

    // Clicks "Write Settings" and waits until the board has taken the
    // write's eight command lines and the window is idle again; commands()
    // are then this write's.
    bool writeRecorded()
    {
        board->clearRecord();
        controls.writeButton->click();
        return waitForCommands(8, 3000) && waitIdle();
    }
    // Until the board has recorded n commands, the window's event loop
    // running meanwhile.
    bool waitForCommands(std::size_t n, int timeoutMs)
    {
        return waitUntil([&] { return board->commands().size() >= n; }, timeoutMs);
    }
    // Until the board has sent all it has to send.
    bool waitUntilSent(int timeoutMs)
    {
        return waitUntil([&] { return board->waitUntilSent(0); }, timeoutMs);
    }
    QList<QByteArray> commands() const
    {
        QList<QByteArray> list;
        for (const auto &c : board->commands())
            list << QByteArray::fromStdString(c.bytes);
        return list;
    }

    std::unique_ptr<virtualboard::VirtualBoard> board;
    bool started = false;
    SettingsWindow form;
    WindowControls controls{form};
    ModalAnswerer answers;
};
