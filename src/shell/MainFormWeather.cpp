// The main window's weather: the particle effects on the scene's `Effect` dummy, the panel
// `PnlWeather` over the viewer and the three "天气" buttons that show it.

#include "platform/SceneView.h"
#include "shell/MainForm.h"
#include "shell/Toolbars.h"
#include "stage/ScenePanel.h"
#include "stage/Weather.h"
#include "stage/WeatherPanel.h"

#include <QTabWidget>

namespace mirra {

static_assert(kPickableNodeBit == SceneView::kPickable, "weather particles must stay out of picking");

void Tmain_form::buildWeather() {
    weather_ = std::make_unique<Weather>(scene_->Effect(), scene_->root());
    PnlWeather = new WeatherPanel(*weather_, viewer_body, PnlBody);
    // PnlSceneChangeRollState: rolling the weather panel lays the scene panel out for its page again.
    connect(PnlWeather, &WeatherPanel::rollStateChanged, this, [this] {
        if (PnlScene && PnlScene->PcBack) PnlScene->PcBackChange(PnlScene->PcBack->currentIndex());
    });

    // The star-mode bar shares the button with the other two bars.
    if (bpStar && !bpStar->button(QStringLiteral("bsSkinSpeedButton36"))) {
        bpStar->add(QStringLiteral("bsSkinSpeedButton36"), QStringLiteral("天气"));
        bpStar->fitToButtons();
    }
    for (auto [bar, name] : {std::pair{PnlCon, "bsSkinSpeedButton39"}, std::pair{bpModel1, "bsSkinSpeedButton6"},
                             std::pair{bpStar, "bsSkinSpeedButton36"}}) {
        QToolButton* b = bar ? bar->button(QString::fromLatin1(name)) : nullptr;
        if (!b) continue;
        b->setEnabled(true);
        b->setToolTip({});
        connect(b, &QToolButton::clicked, PnlWeather, &WeatherPanel::bWeatherClick);
    }
}

Weather& Tmain_form::weather() { return *weather_; }

WeatherPanel& Tmain_form::weatherPanel() { return *PnlWeather; }

}  // namespace mirra
