/*
 * Schedules redraws and time-driven movement. RedrawHub folds any number of RequestRedraw calls
 * into one queued redrawRequested signal. FrameTicker runs a single 16 ms precise timer while any
 * Ticker is registered, gives each ticker the nanoseconds since its last wake-up, and
 * Ticker::advance turns them into fixed steps. Tickers register through start and leave through
 * stop or their destructor.
 */
#include "platform/Frames.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <algorithm>
#include <cmath>

namespace mirra {

void RequestRedraw() { RedrawHub::instance().request(); }

RedrawHub& RedrawHub::instance() {
    static RedrawHub* hub = new RedrawHub;  // lives as long as the process; views disconnect themselves
    return *hub;
}

void RedrawHub::request() {
    // A request already queued covers this one; pending_ is cleared just before the signal, so a
    // request made by a handler of it queues a new batch.
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pending_ = false;
            emit redrawRequested();
        },
        Qt::QueuedConnection);
}

Ticker::Ticker(double stepSeconds, StepFn step, int maxCatchUp)
    : step_(stepSeconds > 0 ? stepSeconds : 0.001), fn_(std::move(step)), maxCatchUp_(std::max(1, maxCatchUp)) {}

Ticker::~Ticker() { stop(); }

void Ticker::start() {
    if (running_) return;
    running_ = true;
    carry_ = 0;
    FrameTicker::instance().add(this);
}

void Ticker::stop() {
    if (!running_) return;
    running_ = false;
    FrameTicker::instance().remove(this);
}

int Ticker::advance(double elapsed) {
    carry_ += std::max(0.0, elapsed);
    int n = 0;
    // running_ is checked on each pass, so a step function that stops its own ticker ends the
    // loop.
    while (carry_ >= step_ && running_) {
        if (n == maxCatchUp_) {
            // With step 0.016 s, cap 5 and a 0.2 s stall: five steps run, leaving 0.12 s, of which
            // only 0.12 mod 0.016 = 0.008 s is kept.
            carry_ = std::fmod(carry_, step_);  // too far behind: drop the rest
            break;
        }
        carry_ -= step_;
        ++n;
        ++steps_;
        fn_(step_);
    }
    return n;
}

FrameTicker& FrameTicker::instance() {
    static FrameTicker* ticker = new FrameTicker;
    return *ticker;
}

FrameTicker::FrameTicker() {
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &FrameTicker::wake);
}

void FrameTicker::add(Ticker* t) {
    // The clock is read at registration, so the first wake-up steps only the time since start.
    t->lastNs_ = now();
    running_.push_back(t);
    if (!timer_.isActive()) timer_.start();
    RequestRedraw();
}

void FrameTicker::remove(Ticker* t) {
    running_.erase(std::remove(running_.begin(), running_.end(), t), running_.end());
    if (running_.empty()) timer_.stop();
    RequestRedraw();  // the last state of what it moved
}

void FrameTicker::wake() {
    const qint64 t = now();
    // A step may start or stop tickers: step a copy, skipping those stopped meanwhile.
    const std::vector<Ticker*> due = running_;
    for (Ticker* k : due)
        if (std::find(running_.begin(), running_.end(), k) != running_.end()) {
            const qint64 last = k->lastNs_;
            k->lastNs_ = t;
            // Each ticker gets the real time since its own last wake-up, not a fixed 16 ms.
            k->advance(double(t - last) * 1e-9);
        }
    if (!due.empty()) RequestRedraw();
}

void WaitPumping(int ms) {
    QDeadlineTimer deadline(std::max(0, ms), Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        QEventLoop loop;
        // Each pass waits in a nested loop until the deadline, at least 1 ms, then checks again;
        // any handler may run meanwhile.
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::AllEvents);
    }
}

}  // namespace mirra
