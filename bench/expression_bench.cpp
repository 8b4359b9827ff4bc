// Expression playback on the built-in head with the displayed mesh refreshed: ten players on
// ten basic expressions at once, beside one player alone, each for a full pass of 20 steps.
// Ends with "ratio expression_ten_vs_one X" (ten / one, the median of the ratios of turns that
// alternate the two).

#include "BenchSupport.h"
#include "expression/ExpressionPlayer.h"
#include "expression/HeadDisplay.h"
#include "expression/HeadModel.h"

#include <QCoreApplication>
#include <cstdio>
#include <vector>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

constexpr int kTurns = 9;
constexpr int kSteps = 20;

double pass(ExpressionPlayers& players, int count) {
    return TimedMs([&] {
        for (int k = 0; k < count; ++k) players.Create(QStringLiteral("b"), k, kSteps, 0)->Start();
        while (players.runningCount() > 0) players.tick();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HeadModel model;
    HeadDisplay display(model);
    display.InitStandardHead();
    // Ten basic expressions of four movement units each, as the preset faces have.
    std::vector<int> units;
    for (int u = 0; u < HeadModel::kUnitCount; ++u)
        if (!model.FapList[size_t(u)].entries.empty()) units.push_back(u);
    for (int k = 0; k < 10; ++k) {
        tFac fac;
        fac.index = k;
        fac.name = QStringLiteral("b%1").arg(k);
        for (int j = 0; j < 4; ++j) fac.faps.push_back(units[size_t(k * 4 + j) % units.size()]);
        fac.count = int(fac.faps.size());
        model.FacList.push_back(fac);
    }
    ExpressionPlayers players(model, display);
    pass(players, 10);  // warm-up
    std::vector<double> ratios;
    double one = 0, ten = 0;
    for (int t = 0; t < kTurns; ++t) {
        one = pass(players, 1);
        ten = pass(players, 10);
        ratios.push_back(one > 0 ? ten / one : 0);
    }
    std::printf("one player, %d steps: %.2f ms; ten players: %.2f ms (last turn)\n", kSteps, one, ten);
    std::printf("ratio expression_ten_vs_one %.2f\n", Median(ratios));
    return 0;
}
