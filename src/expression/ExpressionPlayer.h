#pragma once
// Expression playback. A player (TExpression) moves the head's vertices by one basic expression
// over a number of steps and puts them back at the end of its pass; players run side by side and
// their movements add up. ExpressionPlayers owns every player and steps them all from one frame
// ticker, in creation order, refreshing the head mesh at most once per tick. Expression actions
// are played by an ActionSequencer: players started 50 ms apart, once or in a loop, on timers.

#include "expression/HeadModel.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mirra {

class ExpressionPlayers;
class HeadDisplay;
class Ticker;

// One basic expression played over Steps forward steps, one put-back step and one closing tick.
class TExpression {
public:
    QString Name;
    int32_t FacIndex = 0;
    int32_t Hold = 0;   // nonzero: the put-back step does not refresh the displayed mesh
    int32_t Steps = 1;  // at least 1
    int32_t Counter = 0;
    bool Running = false;

    // Starts a pass; on a running player the pass goes on from its current step.
    void Start();
    // Puts back what the current pass has moved and ends it at once.
    void Settle();

    quint64 serial() const { return serial_; }

private:
    friend class ExpressionPlayers;
    TExpression(ExpressionPlayers& owner, quint64 serial) : owner_(owner), serial_(serial) {}
    // One tick; returns true when the displayed mesh needs a refresh.
    bool step();
    void putBack();

    ExpressionPlayers& owner_;
    quint64 serial_;
    // Displacement held this pass, one record per valid unit entry in table order.
    std::vector<std::pair<int32_t, std::array<double, 3>>> added_;
};

// Runs expression actions: each item's player started in order, waiting 50 ms after each start,
// pass after pass up to the pass limit while the stop flag is clear. A run started while another
// waits suspends it; the suspended run resumes at its deadline once the newer one has finished.
class ActionSequencer : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;  // milliseconds
    static constexpr int kStartGapMs = 50;
    static constexpr int kPassLimit = 100001;

    explicit ActionSequencer(bool& stopFlag, Clock clock = {});

    // Starts a run over the players; a preview makes one pass and ignores the stop flag.
    void run(std::vector<std::shared_ptr<TExpression>> players, bool preview);
    // Runs every step now due; called by the timer, and by tests with a fake clock.
    void poll();
    // Drops every run; their players finish their passes on their own.
    void cancel();
    bool busy() const { return !runs_.empty(); }
    int depth() const { return int(runs_.size()); }
    // Deadline of the run that acts next, or -1 when idle.
    qint64 nextDeadline() const;

signals:
    // A run that disabled the action buttons has begun (true) or ended (false).
    void actionRunning(bool running);

private:
    struct Run {
        std::vector<std::shared_ptr<TExpression>> players;
        bool preview = false;
        int pass = 0;
        size_t next = 0;
        qint64 deadline = 0;
    };
    void proceed();
    void schedule();
    void finishTop();

    bool& stop_;
    Clock clock_;
    std::vector<Run> runs_;
    QTimer timer_;
    bool polling_ = false;
};

class ExpressionPlayers : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;  // milliseconds
    using Refresh = std::function<void()>;

    static constexpr int kBasicSteps = 20;

    // refresh redraws the head from HeadVertices (HeadDisplay::RefreshHeadMesh); clock is a
    // monotonic millisecond clock (a steady one when empty).
    ExpressionPlayers(HeadModel& model, Refresh refresh, Clock clock = {});
    ExpressionPlayers(HeadModel& model, HeadDisplay& display);
    ~ExpressionPlayers() override;

    // Measured duration of one animation step in ms; outside 1…149 means not measured.
    int StepTime = -1;

    // A new player; it is freed once it has ended and nobody else holds it.
    std::shared_ptr<TExpression> Create(const QString& name, int facIndex, int steps, int hold);

    // Starts the step-time measurement ("test", basic expression 2, 9 steps) and sets StepTime
    // to -1 until it ends.
    void RunSpeedTest();
    // Basic expression i over steps steps, started at once.
    void PlayBasicExpression(int index, int steps = kBasicSteps);
    // Plays expression action k, looping when the action says so. False when there is no such
    // action; nothing is started then.
    bool PlayAction(int index);
    // One pass of expression action k, without looping.
    bool PreviewAction(int index);
    // Ends the looping of the playing action after its current pass.
    void StopAction();
    // Puts back every movement held by a player now and ends their passes, with one refresh.
    // Call before anything reads or replaces HeadVertices (rebuild, load or save of a face shape).
    void SettleExpressions();
    // Cancels the actions and settles: for closing the window.
    void Shutdown();

    // One frame: steps each running player once, in creation order.
    void tick();

    bool stopFlag() const { return stopFlag_; }
    int runningCount() const { return int(running_.size()); }
    // Players alive (running, or held by an action).
    int liveCount() const;
    ActionSequencer& sequencer() { return sequencer_; }
    Ticker& ticker() { return *ticker_; }
    HeadModel& model() { return model_; }

signals:
    void actionRunning(bool running);

private:
    friend class TExpression;

    // Displacement bookkeeping per vertex: the position without expressions and the sum of what
    // the players hold, so the last put-back restores the position bit for bit.
    struct Held {
        std::array<float, 3> rest{};
        std::array<double, 3> sum{};
        std::array<float, 3> written{};
        int holders = 0;
    };
    void move(int32_t v, const std::array<double, 3>& d, bool take);
    void release(int32_t v, const std::array<double, 3>& d);
    void startRunning(TExpression* p);
    void ended(TExpression* p, bool measure);
    void collect();
    void writeVertex(int32_t v, Held& h);
    void adoptWrite(Held& h, const HeadVertex& hv);
    qint64 now() const;

    HeadModel& model_;
    Refresh refresh_;
    Clock clock_;
    std::unique_ptr<Ticker> ticker_;
    ActionSequencer sequencer_;
    std::vector<std::shared_ptr<TExpression>> all_;  // creation order
    std::vector<TExpression*> running_;               // creation order
    std::vector<Held> held_;  // by vertex number
    quint64 serial_ = 0;
    bool measure_ = false;
    qint64 passStart_ = 0;
    bool stopFlag_ = false;
    bool ticking_ = false;
};

}  // namespace mirra
