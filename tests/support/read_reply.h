#pragma once
// A read of the board without a board: the lines a board sends in answer
// to the read request, handed to the window's reply handling after it has
// been armed as Read Settings arms it.

#include "register/tmc_register.h"
#include "ui/messages.h"
#include "ui/settings_window.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <array>
#include <cstdint>

// The reply to "#": the identification, the sense resistor's text, the six
// words in upper-case hexadecimal and "OK".
inline QList<QByteArray> readReplyLines(const QByteArray &identification, const QByteArray &senseResistor,
                                        const std::array<int32_t, WordCount> &words)
{
    QList<QByteArray> lines{"ID:" + identification, "RS:" + senseResistor};
    for (int i = 0; i < WordCount; ++i)
        lines << "#" + QByteArray::number(i) + ':'
                     + QByteArray::number(uint32_t(words[size_t(i)]), 16).toUpper().rightJustified(6, '0');
    lines << "OK";
    return lines;
}

// A completed read of `words` from a board that holds the identification
// and the sense resistor the window would write: of the window's settings
// only the words change. What the read tells (the board found, values shown
// in the place of others) is returned, not shown, unless a harness takes
// the messages already; a read that does not complete fails the test.
inline QStringList feedRead(SettingsWindow &form, const std::array<int32_t, WordCount> &words)
{
    QStringList told;
    const bool taken = hasMessageSink();
    if (!taken)
        setMessageSink([&told](const QString &text) { told << text; });
    const DriverSettings held = form.currentSettings();
    form.expectReplies(true);
    bool completed = false;
    for (const QByteArray &line :
         readReplyLines(held.identification, QByteArray::fromStdString(held.senseResistor.text()), words))
        completed = form.handleReplyLine(line);
    if (!taken)
        setMessageSink({});
    if (!completed)
        qFatal("the read of the words fed to the window did not complete");
    return told;
}
