// The main window's garment looks: the garment shader pass lit by the scene's first light, and
// the recolouring panel `pColor` opened by "更改颜色".

#include "shell/MainForm.h"

#include "catalog/CatalogPanel.h"
#include "catalog/Recolour.h"
#include "catalog/TileWidgets.h"
#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "shell/Toolbars.h"
#include "stage/Lights.h"

#include <QBoxLayout>
#include <QToolButton>

namespace mirra {

void Tmain_form::buildLooks() {
    GarmentShaderPass& pass = scene_->RenderDirectGL();
    pass.programDir = ProgramFolder();
    pass.lightPosition = [this] { return lights_ ? lights_->lightPosition(1) : osg::Vec4(0, 0, 0, 0); };
    pass.showMessage = [](const QString& text) { DialogService::instance().message({}, text, MessageIcon::Information); };
    pass.resetRun();
}

void Tmain_form::buildRecolour() {
    QWidget* central = PnlBody->parentWidget();
    pColor = new RecolourPanel(*wardrobe_, central);
    if (auto* row = qobject_cast<QBoxLayout*>(central->layout())) row->insertWidget(row->indexOf(PnlBody) + 1, pColor);
    pColor->focusedTile = [this]() -> GarmentTile* {
        for (GarmentTile* t : wardrobe_->garmentTiles)
            if (t->record.index == wardrobe_->FocusGarmentIndex) return t;
        return nullptr;
    };
    // Open: the panel takes the right-hand side at its width; closed: the catalogs come back.
    pColor->layOut = [this](bool shown, int width) {
        if (shown) {
            PnlRight->hide();
            pColor->setFixedWidth(std::clamp(width, 260, std::max(260, PnlBody->parentWidget()->width() / 2)));
            pColor->show();
        } else {
            pColor->hide();
            PnlRight->show();
        }
    };
    if (QToolButton* b = PnlCon ? PnlCon->button(QStringLiteral("bbColor")) : nullptr) {
        b->setEnabled(true);
        b->setToolTip({});
        connect(b, &QToolButton::clicked, pColor, &RecolourPanel::bbColorClick);
    }
}

}  // namespace mirra
