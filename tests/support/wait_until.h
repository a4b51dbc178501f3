#pragma once
// Waiting in a test for the state it needs, with a deadline: the event loop
// runs meanwhile.

#include <QElapsedTimer>
#include <QTest>

#include <functional>

// Runs the event loop until the condition holds; false after timeoutMs.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}
