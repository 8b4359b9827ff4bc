// Loading a stored person (VHumanImageSelect: body read, dressed, skin, head, hair and sliders)
// beside loading the standard model of the same row, in the main window on the demo program folder
// (MIRRA_HOME, or the build's own). Ends with "ratio load_person_vs_standard VALUE". Needs a
// display (run under xvfb-run).

#include "BenchSupport.h"
#include "platform/DialogService.h"
#include "shell/Application.h"
#include "shell/MainForm.h"

#include <QElapsedTimer>
#include <QSurfaceFormat>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirra;

int main(int argc, char** argv) {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    Application app(argc, argv);
    DialogService::install(std::make_unique<RecordingDialogService>());
    const int turns = argc > 1 ? std::max(3, atoi(argv[1])) : 9;

    Tmain_form form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    // A stored person on a standard row.
    int index = -1;
    for (size_t i = 0; i < form.store().persons.size(); ++i)
        if (form.store().persons[i].model == 1 || form.store().persons[i].model == 2) index = int(i);
    if (index < 0) {
        std::fprintf(stderr, "person_load_bench: no stored person on a standard row\n");
        return 1;
    }
    const int row = form.store().persons[size_t(index)].model;

    auto timeWithEvents = [](auto&& f) {
        return mirra::bench::TimedMs([&] {
            f();
            QCoreApplication::processEvents();
        });
    };
    std::vector<double> person, standard, ratios;
    for (int turn = 0; turn < turns; ++turn) {
        // Each starts from the other row's body, so both read their body afresh.
        form.LoadStandardModel(row == 1 ? 2 : 1);
        const double p = timeWithEvents([&] { form.VHumanImageSelect(index); });
        form.LoadStandardModel(row == 1 ? 2 : 1);
        const double s = timeWithEvents([&] { form.LoadStandardModel(row); });
        person.push_back(p);
        standard.push_back(s);
        ratios.push_back(p / s);
    }
    std::printf("load person %.1f ms, load standard model %.1f ms (row %d)\n", mirra::bench::Median(person), mirra::bench::Median(standard), row);
    std::printf("ratio load_person_vs_standard %.2f\n", mirra::bench::Median(ratios));
    return 0;
}
