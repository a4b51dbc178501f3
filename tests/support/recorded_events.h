#pragma once
// What a board session's replies made happen, recorded: a LinkEvents for
// tests that drive a session without a window.

#include "link/exchange.h"

#include <QStringList>

#include <optional>

struct RecordedEvents : LinkEvents
{
    // A line each: "ended Stored", "announced <id>", "read", "incomplete <what>".
    QStringList said;
    std::optional<LinkOutcome> outcome;
    std::optional<BoardRead> read;
    int stops = 0;

    void stopReplies() override { ++stops; }
    void exchangeEnded(LinkOutcome ended) override
    {
        outcome = ended;
        said << QStringLiteral("ended %1").arg(int(ended));
    }
    bool announceBoard(const QByteArray &identification) override
    {
        said << QStringLiteral("announced ") + QString::fromLatin1(identification);
        return true;
    }
    void readCompleted(const BoardRead &completed) override
    {
        read = completed;
        said << QStringLiteral("read");
    }
    void readIncomplete(const QString &missing) override { said << QStringLiteral("incomplete ") + missing; }
    // An exchange has ended, one way or another.
    bool ended() const { return outcome || read || said.filter(QStringLiteral("incomplete")).size() > 0; }
    void clear()
    {
        said.clear();
        outcome.reset();
        read.reset();
        stops = 0;
    }
};
