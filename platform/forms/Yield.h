#pragma once
// Giving the message loop a turn (the original DoEvents): events of this thread,
// timers among them, run before the call returns.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace forms {

inline void yield()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A message-loop turn for loops that give one per step (a file of a folder scan, a
// pass of a sort) without paying a whole turn for every step: the first step after
// start() always turns, later ones only when the interval has passed since the last
// turn. Events that arrive meanwhile wait at most that long.
class StepTurn {
public:
    explicit StepTurn(int intervalMs = 10) : intervalNs_(qint64(intervalMs) * 1000000) {}
    void start() { clock_.invalidate(); }
    // Whether the next call gives a turn (for work that is brought up to date first).
    bool due() const { return !clock_.isValid() || clock_.nsecsElapsed() >= intervalNs_; }
    // Gives the turn when one is due; true when it did.
    bool operator()()
    {
        if (clock_.isValid() && clock_.nsecsElapsed() < intervalNs_)
            return false;
        yield();
        clock_.start();
        return true;
    }

private:
    qint64 intervalNs_;
    QElapsedTimer clock_;
};

} // namespace forms
