#pragma once
// Drawing on demand. The 3D views draw a frame only when something they show has changed; an
// idle program draws nothing and uses no CPU.
//
// The rule for every feature:
// - Whatever changes what a view shows calls RequestRedraw(): a scene object moved, shown,
//   hidden, re-textured or re-shaped, a material's picture replaced, the camera or a light
//   changed. SceneObject, FreeFormMesh, HudSprite and SceneView already do so in their setters;
//   code that writes OSG nodes, arrays or state sets directly calls it itself.
// - Requests are coalesced: any number of them before the next frame give one frame per view.
// - Anything that moves by itself over time (expression players, speech, weather, a spin, a
//   camera move) is a Ticker. It is stepped in fixed steps of time, with a cap on how many steps
//   one wake-up may catch up, so behaviour does not depend on the frame rate; frames are asked for
//   only while at least one ticker runs.
// - WaitPumping(ms) runs the event loop for ms milliseconds, so tickers and clicks go on while a
//   long operation waits.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace mirra {

// Marks every 3D view as needing a frame. Cheap; call it after each change.
void RequestRedraw();

// Gathers redraw requests and hands them to the views once per pass of the event loop.
class RedrawHub : public QObject {
    Q_OBJECT
public:
    static RedrawHub& instance();
    void request();
    bool pending() const { return pending_; }

signals:
    // Emitted once per batch of requests, from the event loop.
    void redrawRequested();

private:
    RedrawHub() = default;
    bool pending_ = false;
};

class FrameTicker;

// Something stepped in fixed steps of time while it runs (a cadencer). The step function gets
// the step length in seconds. A ticker that catches up after a stall runs at most maxCatchUp
// steps in one wake-up and drops the rest of the time.
class Ticker {
public:
    using StepFn = std::function<void(double stepSeconds)>;
    explicit Ticker(double stepSeconds, StepFn step, int maxCatchUp = 5);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    void start();
    void stop();
    bool running() const { return running_; }
    double stepSeconds() const { return step_; }
    quint64 steps() const { return steps_; }

    // Adds `elapsed` seconds of time and runs the steps now due; returns how many ran. The
    // frame ticker calls it on every wake-up.
    int advance(double elapsed);

private:
    friend class FrameTicker;

    double step_;
    StepFn fn_;
    int maxCatchUp_;
    bool running_ = false;
    qint64 lastNs_ = 0;
    double carry_ = 0;
    quint64 steps_ = 0;
};

// The one clock that steps every running ticker and asks for a frame after each wake-up.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    static FrameTicker& instance();
    bool active() const { return !running_.empty(); }
    // Wake-up interval while tickers run, in milliseconds.
    static constexpr int kIntervalMs = 16;

private:
    friend class Ticker;
    FrameTicker();
    void add(Ticker* t);
    void remove(Ticker* t);
    void wake();
    qint64 now() const { return clock_.nsecsElapsed(); }

    std::vector<Ticker*> running_;
    QTimer timer_;
    QElapsedTimer clock_;
};

// Waits ms milliseconds while the event loop keeps running (handlers may be re-entered).
void WaitPumping(int ms);

}  // namespace mirra
