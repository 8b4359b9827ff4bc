// The wizard's "完成" on a 300-person store beside AppendPerson of the same person alone (the
// face and the skin are written by the head editor before, not by "完成"). Turns alternate the
// two, each on the same store text. Ends with "ratio person_wizard_finish X" (box cleared) and
// "ratio person_wizard_finish_default X" (box checked: the default name is written too).

#include "BenchSupport.h"
#include "person/PersonStore.h"
#include "person/PersonWizard.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

constexpr int kPersons = 300;
constexpr int kTurns = 15;

THuman sample(const QString& name) {
    THuman p;
    p.name = name;
    p.headKey = QStringLiteral("tmp123456");
    p.hairKey = QStringLiteral("hair7");
    p.bodyTexture = QStringLiteral("res\\skin123456.bmp");
    for (int i = 1; i <= 24; ++i) p.measures.emplace_back(i, 500 + i);
    p.measureCount = 24;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    SetProgramFolder(home.path());
    QDir().mkpath(home.filePath("model/ini"));
    for (int i = 0; i < kPersons; ++i) AppendPerson(sample(QStringLiteral("p%1").arg(i)));
    QFile f(PersonStorePath());
    f.open(QIODevice::ReadOnly);
    const QByteArray store = f.readAll();
    f.close();
    auto reset = [&] {
        QFile out(PersonStorePath());
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(store);
    };

    THuman shown = sample(QStringLiteral("shown"));
    PersonWizard* wizard = nullptr;
    PersonWizardHost host;
    host.currentPerson = [&] { return shown; };
    host.sliderValues = [&] { return shown.measures; };
    host.openHeadEditor = [&] { wizard->b4_2Click(); };
    QWidget page;
    page.resize(360, 600);
    wizard = new PersonWizard(host, &page);

    for (const bool withDefault : {false, true}) {
        std::vector<double> ratios, ours, base;
        for (int t = 0; t < kTurns; ++t) {
            const QString name = QStringLiteral("new%1").arg(t);
            reset();
            base.push_back(TimedMs([&] { AppendPerson(sample(name)); }));
            reset();
            wizard->bCreatePersonClick();
            wizard->EdtName->setText(name);
            wizard->b1_2Click();
            wizard->b3_2Click();
            wizard->cDefault->setChecked(withDefault);
            ours.push_back(TimedMs([&] { wizard->bOverClick(); }));
            ratios.push_back(ours.back() / base.back());
        }
        std::printf("AppendPerson %.2f ms, 完成 %.2f ms (medians, %d persons)\n", Median(base), Median(ours), kPersons);
        std::printf("ratio %s %.2f\n", withDefault ? "person_wizard_finish_default" : "person_wizard_finish", Median(ratios));
    }
    delete wizard;
    return 0;
}
