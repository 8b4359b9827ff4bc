// The main window's home-made garments: the panel `PnlChCloth` on the bottom edge of the 3D view,
// toggled by "选服饰" (`bchcloth`) in the self-mode tool bar.

#include "shell/MainForm.h"

#include "catalog/HomeMade.h"
#include "shell/Toolbars.h"

#include <QToolButton>

namespace mirra {

void Tmain_form::buildHomeMade() {
    homeMade_ = std::make_unique<HomeMadeWardrobe>(*scene_);
    homeMade_->ClearHomeMadeRecords();
    PnlChCloth = new HomeMadePanel(*homeMade_, PnlBody);
    QToolButton* b = bpModel1 ? bpModel1->button(QStringLiteral("bchcloth")) : nullptr;
    if (!b) return;
    b->setEnabled(true);
    b->setToolTip({});
    connect(b, &QToolButton::clicked, this, [this] {
        if (PnlChCloth->isVisible()) {
            PnlChCloth->hide();
            return;
        }
        const int h = 270;
        PnlChCloth->setGeometry(2, std::max(0, PnlBody->height() - h), std::min(1239, PnlBody->width() - 4), h);
        PnlChCloth->show();
        PnlChCloth->raise();
    });
}

}  // namespace mirra
