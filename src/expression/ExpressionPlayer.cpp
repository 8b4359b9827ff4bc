/*
 * Plays basic expressions on the head mesh by moving vertices a step at a time and then putting
 * them back, and sequences the players of an expression action. A TExpression adds 1/Steps of its
 * basic expression's FAP offsets on each tick and returns the whole amount after Steps ticks.
 * ExpressionPlayers owns the players in all_ and steps the running ones from a ticker in creation
 * order. It keeps per-vertex holder counts and offset sums in held_, so overlapping players add up
 * and the last release restores the rest position. ActionSequencer starts an action's players
 * kStartGapMs apart from a single-shot timer and repeats passes until the stop flag or kPassLimit
 * ends the run.
 */
#include "expression/ExpressionPlayer.h"

#include "expression/HeadDisplay.h"
#include "platform/Frames.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace mirra {

namespace {

// Milliseconds since the first call; this is the default clock for both the sequencer and the
// players.
qint64 steadyMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

}  // namespace

// ---- TExpression ----

void TExpression::Start() {
    // passStart_ is shared by all players, so the speed test measures from the latest Start of any
    // player.
    owner_.passStart_ = owner_.now();
    Running = true;
    owner_.startRunning(this);
}

void TExpression::Settle() {
    // An idle player is left alone; otherwise its offsets go back at once and ended() runs without
    // a measurement.
    if (!Running && Counter == 0) return;
    putBack();
    Counter = 0;
    Running = false;
    owner_.ended(this, false);
}

void TExpression::putBack() {
    for (const auto& [v, d] : added_) owner_.release(v, d);
    added_.clear();
}

bool TExpression::step() {
    // A pass with Steps = 9 takes 11 ticks: ticks 1…9 each move the vertices, tick 10 puts
    // everything back, and tick 11 ends the pass.
    ++Counter;
    if (Counter > Steps + 1) {
        Counter = 0;
        Running = false;
        owner_.ended(this, true);
        return false;
    }
    if (Counter > Steps) {  // put-back step
        const bool moved = !added_.empty();
        putBack();
        // The put-back asks for a refresh only when something was moved and Hold is 0.
        return moved && Hold == 0;
    }
    const HeadModel& m = owner_.model_;
    if (FacIndex < 0 || size_t(FacIndex) >= m.FacList.size()) return false;  // counts steps only
    // Each step adds the same part, so after Steps steps a vertex is off by the full offset: dx
    // 0.9 with Steps 9 adds 0.1 per step.
    const float part = 1.0f / float(Steps);
    // The first step records each moved vertex in order and passes take, which makes this player a
    // holder of it. Later steps match entries by that position and add to the recorded amount, so
    // putBack returns exactly what was added.
    const bool first = added_.empty();
    size_t k = 0;
    for (int32_t u : m.FacList[size_t(FacIndex)].faps) {
        if (u < 0 || size_t(u) >= m.FapList.size()) continue;
        for (const tFapEntry& e : m.FapList[size_t(u)].entries) {
            if (e.vertex < 0 || size_t(e.vertex) >= m.HeadVertices.size()) continue;
            const std::array<double, 3> d{double(e.dx * part), double(e.dy * part), double(e.dz * part)};
            if (first) {
                added_.push_back({e.vertex, d});
            } else if (k < added_.size() && added_[k].first == e.vertex) {
                for (int c = 0; c < 3; ++c) added_[k].second[size_t(c)] += d[size_t(c)];
            } else {
                continue;  // the tables changed under a running pass; move only what can be put back
            }
            ++k;
            owner_.move(e.vertex, d, first);
        }
    }
    // True when any vertex moved, which asks tick() for a mesh refresh.
    return k > 0;
}

// ---- ActionSequencer ----

ActionSequencer::ActionSequencer(bool& stopFlag, Clock clock) : stop_(stopFlag), clock_(std::move(clock)) {
    // An empty clock falls back to steadyMs here as well as in ExpressionPlayers, so both read the
    // same time.
    if (!clock_) clock_ = steadyMs;
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ActionSequencer::poll);
}

void ActionSequencer::run(std::vector<std::shared_ptr<TExpression>> players, bool preview) {
    // actionRunning(true) goes out only when the first non-preview run joins; previews never emit
    // it.
    const bool wasRunning = std::any_of(runs_.begin(), runs_.end(), [](const Run& r) { return !r.preview; });
    Run r;
    r.players = std::move(players);
    r.preview = preview;
    // A deadline of now lets proceed() start the first player at once.
    r.deadline = clock_();
    // Only the newest run, at the back, advances; a run underneath waits until every run above it
    // has finished.
    runs_.push_back(std::move(r));
    if (!preview && !wasRunning) emit actionRunning(true);
    proceed();
}

void ActionSequencer::poll() { proceed(); }

qint64 ActionSequencer::nextDeadline() const { return runs_.empty() ? -1 : runs_.back().deadline; }

void ActionSequencer::cancel() {
    // Clearing the runs drops their shared ownership of the players; players already running
    // continue until they end or are settled.
    const bool wasRunning = std::any_of(runs_.begin(), runs_.end(), [](const Run& r) { return !r.preview; });
    runs_.clear();
    timer_.stop();
    if (wasRunning) emit actionRunning(false);
}

void ActionSequencer::proceed() {
    if (polling_) return;  // a run started from a signal below is picked up by this loop
    polling_ = true;
    while (!runs_.empty()) {
        const qint64 now = clock_();
        Run& top = runs_.back();
        if (now < top.deadline) break;
        // Players start one at a time, kStartGapMs apart; each later poll starts the next one.
        if (top.next < top.players.size()) {
            TExpression& p = *top.players[top.next++];
            p.Start();
            if (p.Running) top.deadline = now + kStartGapMs;
            continue;
        }
        // After the last player's gap, one pass is counted and the next pass starts again from
        // player 0 within the same loop. The run ends instead if it is a preview, the stop flag is
        // set, or kPassLimit passes have run.
        ++top.pass;
        top.next = 0;
        if (top.preview || stop_ || top.pass >= kPassLimit) finishTop();
    }
    polling_ = false;
    // Arms the timer for the top run's deadline, or stops it when no run is left.
    schedule();
}

void ActionSequencer::finishTop() {
    const bool wasAction = !runs_.back().preview;
    runs_.pop_back();
    const bool stillRunning = std::any_of(runs_.begin(), runs_.end(), [](const Run& r) { return !r.preview; });
    if (wasAction && !stillRunning) emit actionRunning(false);
}

void ActionSequencer::schedule() {
    if (runs_.empty()) {
        timer_.stop();
        return;
    }
    // A deadline already past gives 0, so the timer fires on the next pass of the event loop.
    timer_.start(int(std::max<qint64>(0, runs_.back().deadline - clock_())));
}

// ---- ExpressionPlayers ----

ExpressionPlayers::ExpressionPlayers(HeadModel& model, Refresh refresh, Clock clock)
    : model_(model), refresh_(std::move(refresh)), clock_(std::move(clock)), sequencer_(stopFlag_, clock_) {
    if (!clock_) clock_ = steadyMs;
    // The interval is given in seconds; each tick advances every running player by one step.
    ticker_ = std::make_unique<Ticker>(FrameTicker::kIntervalMs / 1000.0, [this](double) { tick(); });
    connect(&sequencer_, &ActionSequencer::actionRunning, this, &ExpressionPlayers::actionRunning);
    connect(&sequencer_, &ActionSequencer::actionRunning, this, [this](bool running) {
        // When the last action run ends, the players that no run holds any more are freed.
        if (!running) collect();
    });
}

ExpressionPlayers::ExpressionPlayers(HeadModel& model, HeadDisplay& display)
    : ExpressionPlayers(model, [&display] { display.RefreshHeadMesh(); }) {}

ExpressionPlayers::~ExpressionPlayers() {
    // Blocked so that cancel() emits no actionRunning to receivers while this object is being
    // destroyed.
    sequencer_.blockSignals(true);
    sequencer_.cancel();
    refresh_ = nullptr;  // the display may already be gone; the vertices are still put back
    SettleExpressions();
}

qint64 ExpressionPlayers::now() const { return clock_(); }

std::shared_ptr<TExpression> ExpressionPlayers::Create(const QString& name, int facIndex, int steps, int hold) {
    // Creating any player ends a pending speed measurement; RunSpeedTest sets measure_ again only
    // after its own Create.
    measure_ = false;
    std::shared_ptr<TExpression> p(new TExpression(*this, ++serial_));
    p->Name = name;
    p->FacIndex = facIndex;
    p->Steps = std::max(1, steps);  // a pass with no steps would put back what it never moved
    p->Hold = hold;
    // all_ keeps each player until collect() finds it idle and owned by nothing else.
    all_.push_back(p);
    return p;
}

void ExpressionPlayers::RunSpeedTest() {
    StepTime = -1;
    // Plays basic expression 2 over 9 steps; when that entry is absent the pass still counts its
    // steps, so a time is still measured.
    auto p = Create(QStringLiteral("test"), 2, 9, 0);
    measure_ = true;
    p->Start();
}

void ExpressionPlayers::PlayBasicExpression(int index, int steps) {
    const QString name = index >= 0 && size_t(index) < model_.FacList.size() ? model_.FacList[size_t(index)].name : QString();
    Create(name, index, steps, 0)->Start();
}

bool ExpressionPlayers::PlayAction(int index) {
    if (index < 0 || size_t(index) >= model_.ExList.size()) return false;
    const tFacListItem& action = model_.ExList[size_t(index)];
    std::vector<std::shared_ptr<TExpression>> players;
    for (const tFacListEntry& item : action.items) {
        const QString name = item.fac >= 0 && size_t(item.fac) < model_.FacList.size() ? model_.FacList[size_t(item.fac)].name : QString();
        // An item's duration in tenths becomes its step count, with one step per tick.
        players.push_back(Create(name, item.fac, item.ter, 0));
    }
    // For a non-looping action (cur unset) the stop flag is raised before the run starts, so the
    // sequencer ends the run after one pass.
    stopFlag_ = !action.cur;
    sequencer_.run(std::move(players), false);
    return true;
}

bool ExpressionPlayers::PreviewAction(int index) {
    if (index < 0 || size_t(index) >= model_.ExList.size()) return false;
    std::vector<std::shared_ptr<TExpression>> players;
    for (const tFacListEntry& item : model_.ExList[size_t(index)].items) {
        const QString name = item.fac >= 0 && size_t(item.fac) < model_.FacList.size() ? model_.FacList[size_t(item.fac)].name : QString();
        players.push_back(Create(name, item.fac, item.ter, 0));
    }
    // A preview runs one pass without touching the stop flag and without emitting actionRunning.
    sequencer_.run(std::move(players), true);
    return true;
}

// Only raises the flag: the current pass plays out and the run ends when it finishes; running
// players are not put back.
void ExpressionPlayers::StopAction() { stopFlag_ = true; }

void ExpressionPlayers::SettleExpressions() {
    bool moved = false;
    // Copied because Settle() removes each player from running_ through ended().
    const std::vector<TExpression*> playing = running_;
    for (TExpression* p : playing) {
        moved = moved || !p->added_.empty();
        p->Settle();
    }
    if (moved && refresh_) refresh_();
    if (running_.empty()) ticker_->stop();
    collect();
}

void ExpressionPlayers::Shutdown() {
    stopFlag_ = true;
    sequencer_.cancel();
    SettleExpressions();
}

void ExpressionPlayers::tick() {
    // Guards against re-entry. collect() also does nothing while ticking_ is set, so the players
    // referenced from the copy below are not freed during the loop.
    if (ticking_) return;
    ticking_ = true;
    bool refresh = false;
    const std::vector<TExpression*> playing = running_;
    for (TExpression* p : playing)
        if (p->Running) refresh = p->step() || refresh;
    ticking_ = false;
    if (refresh && refresh_) refresh_();
    if (running_.empty()) ticker_->stop();
    collect();
}

int ExpressionPlayers::liveCount() const { return int(all_.size()); }

void ExpressionPlayers::startRunning(TExpression* p) {
    auto at = std::lower_bound(running_.begin(), running_.end(), p,
                               [](const TExpression* a, const TExpression* b) { return a->serial() < b->serial(); });
    // running_ stays sorted by serial and free of duplicates, so players step in creation order
    // and a restarted player is not listed twice.
    if (at == running_.end() || *at != p) running_.insert(at, p);
    ticker_->start();
}

void ExpressionPlayers::ended(TExpression* p, bool measure) {
    running_.erase(std::remove(running_.begin(), running_.end(), p), running_.end());
    // A measurement is taken only when a pass ends naturally (from step, not from Settle) while a
    // speed test is pending.
    if (!measure || !measure_) return;
    measure_ = false;  // one measurement per test
    const qint64 elapsed = std::max<qint64>(0, now() - passStart_);
    const quint16 total = quint16(elapsed % 60000);  // seconds and milliseconds; minutes ignored
    // Examples: 550 ms gives StepTime 55, and 61234 ms keeps 1234 and gives 123. A zero remainder
    // leaves StepTime as it was.
    if (total != 0) StepTime = total / 10;
}

void ExpressionPlayers::collect() {
    if (ticking_) return;
    // A player is freed when it is idle (not running, Counter 0) and held only by all_; players
    // inside a sequencer run have a second owner and stay.
    all_.erase(std::remove_if(all_.begin(), all_.end(),
                              [](const std::shared_ptr<TExpression>& p) { return !p->Running && p->Counter == 0 && p.use_count() == 1; }),
               all_.end());
}

void ExpressionPlayers::writeVertex(int32_t v, Held& h) {
    HeadVertex& hv = model_.HeadVertices[size_t(v)];
    // With no holders left, the vertex gets its rest position exactly, so subtracting sums leaves
    // no rounding drift.
    if (h.holders == 0) {
        hv.x = h.rest[0];
        hv.y = h.rest[1];
        hv.z = h.rest[2];
    } else {
        hv.x = float(double(h.rest[0]) + h.sum[0]);
        hv.y = float(double(h.rest[1]) + h.sum[1]);
        hv.z = float(double(h.rest[2]) + h.sum[2]);
    }
    // Marks the vertex as moved and stores its own index in g.
    hv.r = kHeadVertexMoved;
    hv.g = float(v);
    // written lets adoptWrite tell the players' own writes apart from changes made elsewhere.
    h.written = {hv.x, hv.y, hv.z};
}

void ExpressionPlayers::adoptWrite(Held& h, const HeadVertex& hv) {
    // A position the players did not write (a free vertex, or one rebuilt, loaded or adjusted
    // meanwhile) is the new position without expressions; the put-back returns to it.
    const std::array<float, 3> now{hv.x, hv.y, hv.z};
    // The comparison is bitwise, so any change to the stored floats counts as a new rest position.
    if (h.holders == 0 || std::memcmp(now.data(), h.written.data(), sizeof now) != 0) h.rest = now;
}

void ExpressionPlayers::move(int32_t v, const std::array<double, 3>& d, bool take) {
    // A negative index converts to a huge size_t and is skipped by this check as well.
    if (size_t(v) >= model_.HeadVertices.size()) return;
    // held_ grows with the mesh, which covers vertices added since the last move.
    if (held_.size() < model_.HeadVertices.size()) held_.resize(model_.HeadVertices.size());
    Held& h = held_[size_t(v)];
    const HeadVertex& hv = model_.HeadVertices[size_t(v)];
    // A sum left over from an earlier holding is cleared before a new holder starts.
    if (h.holders == 0) h.sum = {};
    adoptWrite(h, hv);
    if (take) ++h.holders;
    // A later step for a vertex that nobody holds any more, because it was released by a settle in
    // the meantime, writes nothing.
    if (h.holders == 0) return;
    // Two players on the same vertex give holders 2 and the sum of both offsets; when one
    // releases, only its part is subtracted.
    for (int c = 0; c < 3; ++c) h.sum[size_t(c)] += d[size_t(c)];
    writeVertex(v, h);
}

void ExpressionPlayers::release(int32_t v, const std::array<double, 3>& d) {
    if (size_t(v) >= model_.HeadVertices.size() || size_t(v) >= held_.size()) return;
    Held& h = held_[size_t(v)];
    if (h.holders == 0) return;
    adoptWrite(h, model_.HeadVertices[size_t(v)]);
    // A release with no holders left returns early above, so the count never goes below 0.
    --h.holders;
    for (int c = 0; c < 3; ++c) h.sum[size_t(c)] -= d[size_t(c)];
    writeVertex(v, h);
}

}  // namespace mirra
