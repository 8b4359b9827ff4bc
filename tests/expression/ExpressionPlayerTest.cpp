// Expression players on the built-in head: moving and putting back, settling, the step-time
// measurement, and the action sequencer under a fake clock.

#include "expression/ExpressionPlayer.h"
#include "expression/HeadModel.h"
#include "platform/Frames.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstring>

using namespace mirra;

namespace {

// QCoreApplication is enough here since no widgets are made; the frame ticker and WaitPumping need
// the event loop it provides.
void ensureApp() {
    static int argc = 1;
    static char name[] = "expression_player_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// Compares only x, y and z, byte for byte from x onward, so the marks left in r and g are ignored
// and there is no tolerance: a put-back must restore the exact bits.
bool samePositions(const std::vector<HeadVertex>& a, const std::vector<HeadVertex>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k].x, &b[k].x, 3 * sizeof(float)) != 0) return false;
    return true;
}

class Players : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        model.BuildStandardHeadTables();
        // Basic expressions over units that move something; 0 and 1 share a unit.
        for (int u = 0; u < HeadModel::kUnitCount && moving.size() < 3; ++u)
            if (!model.FapList[size_t(u)].entries.empty()) moving.push_back(u);
        // The built-in head must have at least three units with entries, or the expressions below
        // would have nothing to move.
        ASSERT_EQ(moving.size(), 3u);
        // Expression 0 uses two units and expression 1 reuses the second of them, so the two share
        // vertices.
        model.FacList.push_back({0, "a", 2, 1, {moving[0], moving[1]}});
        model.FacList.push_back({1, "b", 1, 1, {moving[1]}});
        model.FacList.push_back({2, "c", 1, 1, {moving[2]}});
        // Expression 3 names only unit numbers outside the unit list: negative, past the end, and
        // very large.
        model.FacList.push_back({3, "bad units", 3, 0, {-1, HeadModel::kUnitCount + 4, 1 << 30}});
        tFap wild;
        // Vertex numbers that are negative, exactly one past the last vertex, and very large.
        wild.entries = {{-3, 1, 1, 1}, {HeadModel::kVertexCount, 1, 1, 1}, {1 << 30, 1, 1, 1}};
        model.FapList.push_back(wild);
        // Expression 4 points at the wild unit just appended at the end of FapList.
        model.FacList.push_back({4, "bad vertices", 1, 0, {int32_t(model.FapList.size() - 1)}});
        rest = model.HeadVertices;
        // Refreshes are counted and the clock starts at 1000 ms.
        players = std::make_unique<ExpressionPlayers>(model, [this] { ++refreshes; }, [this] { return clockMs; });
    }

    // The vertex most tests follow: the first entry of the expression's first unit.
    const tFapEntry& firstEntry(int fac) const {
        return model.FapList[size_t(model.FacList[size_t(fac)].faps[0])].entries[0];
    }
    const HeadVertex& vertexOf(const tFapEntry& e) const { return model.HeadVertices[size_t(e.vertex)]; }

    // Ticks until the player stops, capped at 1000 so a player that never ends fails the test
    // instead of hanging; returns the ticks taken.
    int runToEnd(TExpression& p) {
        int ticks = 0;
        while (p.Running && ticks < 1000) {
            players->tick();
            ++ticks;
        }
        return ticks;
    }

    HeadModel model;
    std::vector<int> moving;
    std::vector<HeadVertex> rest;
    std::unique_ptr<ExpressionPlayers> players;
    int refreshes = 0;
    qint64 clockMs = 1000;
};

TEST_F(Players, APassMovesStepByStepAndPutsTheHeadBackBitForBit) {
    auto p = players->Create("a", 0, 9, 0);
    p->Start();
    const tFapEntry& e = firstEntry(0);
    const float x0 = rest[size_t(e.vertex)].x;
    for (int k = 1; k <= 9; ++k) {
        players->tick();
        EXPECT_EQ(p->Counter, k);
        // After k of 9 steps the vertex is moved by k/9 of its entry's offset, e.g. a third of dx
        // after step 3.
        EXPECT_NEAR(vertexOf(e).x - x0, e.dx * k / 9.0, 1e-4) << "step " << k;
        // A moved vertex is marked in r, and its own index is written to g.
        EXPECT_EQ(vertexOf(e).r, kHeadVertexMoved);
        EXPECT_EQ(vertexOf(e).g, float(e.vertex));
    }
    EXPECT_FALSE(samePositions(model.HeadVertices, rest));
    // Nine move ticks, one put-back tick and one closing tick: eleven in all, with ten refreshes
    // because the closing tick moves nothing.
    players->tick();  // put-back step
    EXPECT_TRUE(samePositions(model.HeadVertices, rest));
    EXPECT_TRUE(p->Running);
    players->tick();  // closing tick
    EXPECT_FALSE(p->Running);
    EXPECT_EQ(p->Counter, 0);
    EXPECT_EQ(refreshes, 10);  // once per tick that moved something, never per unit
    EXPECT_FALSE(players->ticker().running());
}

TEST_F(Players, PlayersOnTheSameVerticesAddUpAndOneRefreshServesATick) {
    auto p = players->Create("a", 0, 9, 0);
    auto q = players->Create("a", 0, 9, 0);
    // Four steps against nine, so this player puts back and ends while the other two still move.
    auto other = players->Create("b", 1, 4, 0);  // shares a unit, ends earlier
    p->Start();
    q->Start();
    other->Start();
    const tFapEntry& e = firstEntry(0);
    const float x0 = rest[size_t(e.vertex)].x;
    for (int k = 0; k < 9; ++k) players->tick();
    // The two copies of expression 0 add up: twice dx after nine steps.
    EXPECT_NEAR(vertexOf(e).x - x0, 2.0 * e.dx, 1e-4);
    EXPECT_EQ(refreshes, 9);
    players->tick();
    players->tick();
    EXPECT_TRUE(samePositions(model.HeadVertices, rest));
    EXPECT_EQ(players->runningCount(), 0);
}

TEST_F(Players, HoldPutsTheArrayBackWithoutRefreshingTheMesh) {
    // With a fourth argument of 1 the put-back restores positions without a refresh, so the count
    // stays at 3 after the fourth tick.
    auto p = players->Create("a", 0, 3, 1);
    p->Start();
    for (int k = 0; k < 3; ++k) players->tick();
    ASSERT_EQ(refreshes, 3);
    players->tick();
    EXPECT_TRUE(samePositions(model.HeadVertices, rest));
    EXPECT_EQ(refreshes, 3);
}

TEST_F(Players, DegeneratePlayersCountTheirStepsAndLeaveTheHeadAsItWas) {
    struct Case {
        const char* what;
        int fac;
        int steps;
        int ticks;  // until the pass has ended
    };
    // Steps below 1 become one step (move, put-back, close: 3 ticks); bad expression, unit or
    // vertex numbers keep their 4 steps but move nothing (4 plus put-back plus close: 6).
    const Case cases[] = {
        {"no steps", 0, 0, 3},
        {"negative steps", 0, -5, 3},
        {"expression number below the list", -1, 4, 6},
        {"expression number past the list", 99, 4, 6},
        {"unit numbers past the unit list", 3, 4, 6},
        {"vertex numbers past the head", 4, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = players->Create(c.what, c.fac, c.steps, 0);
        EXPECT_GE(p->Steps, 1);
        p->Start();
        std::vector<HeadVertex> during;
        players->tick();
        during = model.HeadVertices;
        // Plus one for the tick taken before runToEnd.
        EXPECT_EQ(runToEnd(*p) + 1, c.ticks);
        EXPECT_TRUE(samePositions(model.HeadVertices, rest));
        // Only the zero and negative step cases name a valid expression, so only they must have
        // moved the head.
        if (c.steps < 1) {
            EXPECT_FALSE(samePositions(during, rest));  // one real step was made
        }
    }
}

TEST_F(Players, SettlingPutsEveryMovementBackAtOnceAndFreesThePlayers) {
    players->PlayBasicExpression(0, 20);
    players->PlayBasicExpression(2, 20);
    for (int k = 0; k < 7; ++k) players->tick();
    ASSERT_FALSE(samePositions(model.HeadVertices, rest));
    const int before = refreshes;
    players->SettleExpressions();
    EXPECT_TRUE(samePositions(model.HeadVertices, rest));
    // Settling refreshes once however many players it puts back.
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_EQ(players->runningCount(), 0);
    EXPECT_EQ(players->liveCount(), 0);
    EXPECT_FALSE(players->ticker().running());
}

TEST_F(Players, FinishedPlayersAreFreedUnlessSomeoneHoldsThem) {
    // The basic player is held only by the players object, the one from Create also by the test;
    // once both end, only the held one stays live, and it is freed on the first tick after the
    // test lets it go.
    players->PlayBasicExpression(0, 2);
    auto kept = players->Create("b", 1, 2, 0);
    kept->Start();
    EXPECT_EQ(players->liveCount(), 2);
    runToEnd(*kept);
    EXPECT_EQ(players->liveCount(), 1);
    kept.reset();
    players->tick();
    EXPECT_EQ(players->liveCount(), 0);
}

TEST_F(Players, AWriteToAMovedVertexSurvivesThePutBack) {
    auto p = players->Create("a", 0, 4, 0);
    p->Start();
    players->tick();
    const tFapEntry& e = firstEntry(0);
    // An adjuster writes the vertex from its base; the expression goes on on top of that and
    // the put-back returns to what the adjuster wrote.
    const float adjustedY = rest[size_t(e.vertex)].y + 0.5f;
    // Overwrites y after the first of four steps, as an adjuster would.
    model.HeadVertices[size_t(e.vertex)].y = adjustedY;
    players->tick();
    // The result is the written value plus the full two-quarter offset, not plus one more quarter,
    // so the player takes the written value as its new base.
    EXPECT_NEAR(model.HeadVertices[size_t(e.vertex)].y, adjustedY + e.dy * 2 / 4.0, 1e-4);
    runToEnd(*p);
    EXPECT_EQ(model.HeadVertices[size_t(e.vertex)].y, adjustedY);
    // x, left alone by the adjuster, comes back to the rest value exactly.
    EXPECT_EQ(model.HeadVertices[size_t(e.vertex)].x, rest[size_t(e.vertex)].x);
}

TEST_F(Players, RebuildingTheHeadMidPassLeavesTheRebuiltHeadAfterThePutBack) {
    auto p = players->Create("a", 0, 6, 0);
    p->Start();
    players->tick();
    players->tick();
    model.BuildStandardHeadTables();
    model.HeadVertices[5].z += 1.0f;  // differs from what the players saw
    const std::vector<HeadVertex> rebuilt = model.HeadVertices;
    runToEnd(*p);
    // The put-back leaves the rebuilt values, including the changed vertex 5, rather than
    // restoring what the head held when the pass began.
    EXPECT_TRUE(samePositions(model.HeadVertices, rebuilt));
}

TEST_F(Players, TheSpeedTestStoresATenthOfItsPassTime) {
    struct Case {
        const char* what;
        qint64 passMs;
        int stepTime;
    };
    // The stored step time is a tenth of the pass time: 450 ms gives 45; for 62500 ms only the
    // 2500 ms past the whole minute count, giving 250; a zero pass leaves -1.
    const Case cases[] = {
        {"450 ms", 450, 45},
        {"a minute and 2.5 s: minutes ignored", 62500, 250},
        {"no time at all: stays unmeasured", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting the test clears the step time to -1 at once.
        players->RunSpeedTest();
        EXPECT_EQ(players->StepTime, -1);
        // The clock moves while the test player is running, so the pass time is the clock
        // difference between its start and its end.
        clockMs += c.passMs;
        while (players->runningCount() > 0) players->tick();
        EXPECT_EQ(players->StepTime, c.stepTime);
    }
    // Another player made before the test ends stops it from measuring; a later end does not either.
    players->StepTime = 7;
    players->RunSpeedTest();
    players->Create("b", 1, 2, 0)->Start();
    clockMs += 300;
    while (players->runningCount() > 0) players->tick();
    EXPECT_EQ(players->StepTime, -1);
}

TEST_F(Players, TheFrameTickerDrivesThePlayers) {
    players->PlayBasicExpression(0, 3);
    EXPECT_TRUE(players->ticker().running());
    // Each wait pumps events for one frame interval; 200 is a cap so a stuck ticker fails rather
    // than hangs.
    for (int k = 0; k < 200 && players->runningCount() > 0; ++k) WaitPumping(FrameTicker::kIntervalMs);
    EXPECT_EQ(players->runningCount(), 0);
    // Three move steps and the put-back make four refreshes.
    EXPECT_EQ(refreshes, 4);
    EXPECT_TRUE(samePositions(model.HeadVertices, rest));
}

// ---- actions ----

class Actions : public Players {
protected:
    void SetUp() override {
        Players::SetUp();
        QObject::connect(players.get(), &ExpressionPlayers::actionRunning, [this](bool on) { runningSignals.push_back(on); });
    }
    // n players over expressions 0, 1, 2 in turn, 30 steps each, created but not started.
    std::vector<std::shared_ptr<TExpression>> make(int n) {
        std::vector<std::shared_ptr<TExpression>> v;
        for (int k = 0; k < n; ++k) v.push_back(players->Create(QString::number(k), k % 3, 30, 0));
        return v;
    }
    // The sequencer acts only when polled, so each call sets the clock and polls once.
    void at(qint64 t) {
        clockMs = t;
        players->sequencer().poll();
    }
    static std::vector<bool> running(const std::vector<std::shared_ptr<TExpression>>& v) {
        std::vector<bool> r;
        for (const auto& p : v) r.push_back(p->Running);
        return r;
    }
    std::vector<bool> runningSignals;
};

TEST_F(Actions, ItemsStartInOrderFiftyMillisecondsApart) {
    auto v = make(3);
    clockMs = 0;
    // The first item starts at once; the others are due 50 ms apart.
    players->sequencer().run(v, true);
    EXPECT_EQ(running(v), (std::vector<bool>{true, false, false}));
    at(49);
    EXPECT_EQ(running(v), (std::vector<bool>{true, false, false}));
    at(50);
    EXPECT_EQ(running(v), (std::vector<bool>{true, true, false}));
    at(100);
    EXPECT_EQ(running(v), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(players->sequencer().busy());
    at(150);  // a preview makes one pass
    EXPECT_FALSE(players->sequencer().busy());
    EXPECT_TRUE(runningSignals.empty());  // and leaves the buttons alone
}

TEST_F(Actions, ALoopRestartsFinishedItemsUntilStoppedAndChecksOnlyBetweenPasses) {
    // A looping action: expression 0 for 2 steps, then expression 2 for 30.
    model.ExList.push_back({0, "loop", 2, true, {{0, 2}, {2, 30}}});
    clockMs = 0;
    ASSERT_TRUE(players->PlayAction(0));
    EXPECT_EQ(runningSignals, (std::vector<bool>{true}));
    EXPECT_FALSE(players->stopFlag());
    at(50);
    // Four ticks end the 2-step item: two moves, put-back and close.
    for (int k = 0; k < 4; ++k) players->tick();  // the short item ends
    EXPECT_EQ(players->runningCount(), 1);
    at(100);  // second pass: the short item again
    EXPECT_EQ(players->runningCount(), 2);
    // The stop is checked only between passes, so the pass begun at 100 still finishes at 200.
    players->StopAction();
    at(150);
    EXPECT_TRUE(players->sequencer().busy());  // the pass goes on
    at(200);
    EXPECT_FALSE(players->sequencer().busy());
    EXPECT_EQ(runningSignals, (std::vector<bool>{true, false}));
    while (players->runningCount() > 0) players->tick();  // dropped players finish on their own
    EXPECT_TRUE(samePositions(model.HeadVertices, rest));
    EXPECT_EQ(players->liveCount(), 0);
}

TEST_F(Actions, APlayOnceActionMakesOnePass) {
    model.ExList.push_back({0, "once", 2, false, {{0, 5}, {1, 5}}});
    clockMs = 0;
    ASSERT_TRUE(players->PlayAction(0));
    at(50);
    at(100);
    EXPECT_FALSE(players->sequencer().busy());
    // The sequencer is done but both players it started are still running their steps.
    EXPECT_EQ(players->runningCount(), 2);
}

TEST_F(Actions, ALoopEndsAtThePassLimit) {
    auto v = make(1);
    clockMs = 0;
    players->sequencer().run(v, false);
    int passes = 1;
    // Ten extra passes bound the loop so a sequencer that never stops fails instead of hanging.
    while (players->sequencer().busy() && passes < ActionSequencer::kPassLimit + 10) {
        at(clockMs + ActionSequencer::kStartGapMs);
        if (players->sequencer().busy()) ++passes;
    }
    EXPECT_EQ(passes, ActionSequencer::kPassLimit);
}

TEST_F(Actions, ANewRunSuspendsTheCurrentOneWhichResumesAtItsDeadline) {
    auto outer = make(2);
    auto inner = make(2);
    clockMs = 0;
    // The outer run starts its first item at 0 and is next due at 50.
    players->sequencer().run(outer, false);
    at(10);
    // A new run suspends the current one: the sequencer stacks them, hence a depth of 2.
    players->sequencer().run(inner, true);
    EXPECT_EQ(running(inner), (std::vector<bool>{true, false}));
    EXPECT_EQ(players->sequencer().depth(), 2);
    at(50);  // the outer deadline passes while the inner run waits
    EXPECT_EQ(running(outer), (std::vector<bool>{true, false}));
    at(60);
    EXPECT_EQ(running(inner), (std::vector<bool>{true, true}));
    // The inner pass (items at 10 and 60) ends at 110 and is dropped; the outer run, overdue since
    // 50, starts its second item at once and is next due at 110 + 50 = 160.
    at(110);  // inner done; the outer run was due and goes on at once
    EXPECT_EQ(players->sequencer().depth(), 1);
    EXPECT_EQ(running(outer), (std::vector<bool>{true, true}));
    EXPECT_EQ(players->sequencer().nextDeadline(), 160);
}

TEST_F(Actions, AMissingActionStartsNothingAndShutdownEndsALoop) {
    // No action exists yet, so index 0 and -1 both fail without making players or signals.
    EXPECT_FALSE(players->PlayAction(0));
    EXPECT_FALSE(players->PreviewAction(-1));
    EXPECT_EQ(players->liveCount(), 0);
    EXPECT_TRUE(runningSignals.empty());

    model.ExList.push_back({0, "loop", 1, true, {{0, 30}}});
    clockMs = 0;
    ASSERT_TRUE(players->PlayAction(0));
    for (int k = 0; k < 5; ++k) players->tick();
    // Shutdown ends the loop mid-pass, signals false, puts the head back and frees every player.
    players->Shutdown();
    EXPECT_FALSE(players->sequencer().busy());
    EXPECT_EQ(runningSignals, (std::vector<bool>{true, false}));
    EXPECT_TRUE(samePositions(model.HeadVertices, rest));
    EXPECT_EQ(players->liveCount(), 0);
}

TEST_F(Actions, DestroyingThePlayersPutsTheHeadBack) {
    model.ExList.push_back({0, "loop", 1, true, {{0, 30}}});
    ASSERT_TRUE(players->PlayAction(0));
    for (int k = 0; k < 5; ++k) players->tick();
    // Destroying the players object alone is enough to put the moved head back.
    players.reset();
    EXPECT_TRUE(samePositions(model.HeadVertices, rest));
}

}  // namespace
