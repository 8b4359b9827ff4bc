#include "shell/Application.h"
#include "shell/MainForm.h"

#include <QSurfaceFormat>
#include <cstdio>

int main(int argc, char** argv) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSamples(4);
    QSurfaceFormat::setDefaultFormat(format);

    mirra::Application app(argc, argv);
    mirra::Tmain_form main_form;
    main_form.show();

    // Automation: MIRRA_SCREENSHOT=path saves the window once start-up is done;
    // MIRRA_EXIT_AFTER_SCREENSHOT=1 then ends the program.
    const QString shot = qEnvironmentVariable("MIRRA_SCREENSHOT");
    if (!shot.isEmpty())
        main_form.screenshotWhenReady(shot, qEnvironmentVariableIntValue("MIRRA_EXIT_AFTER_SCREENSHOT") == 1);

    int rc = 0;
    try {
        rc = app.exec();
    } catch (...) {
    }
    return rc;
}
