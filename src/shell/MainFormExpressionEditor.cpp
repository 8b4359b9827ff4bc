// The expression editor panel: opened by the expression panel's bEdit, laid at the window's right
// above the viewer's bottom edge.

#include "shell/MainForm.h"

#include "expression/ExpressionEditor.h"
#include "expression/ExpressionPanel.h"
#include "platform/SceneView.h"

namespace mirra {

void Tmain_form::buildExpressionEditor() {
    PnlexEdt = new ExpressionEditor(headModel_, FaceNameIniPath(), *players_, PnlExp, this);
    PnlexEdt->setStyleSheet(QStringLiteral(
        "#PnlexEdt { background: rgba(24, 26, 33, 225); border: 1px solid rgba(255,255,255,30); }"
        "#PnlexEdt QGroupBox, #PnlexEdt QLabel { color: #e8e9ef; }"
        "#PnlexEdt QTreeWidget { background: #2b2e39; color: #e8e9ef; border: 1px solid rgba(255,255,255,28); }"
        "#PnlexEdt QToolButton { color: #e8e9ef; background: rgba(255,255,255,18); border: 1px solid rgba(255,255,255,28);"
        " border-radius: 4px; padding: 2px 6px; }"));
    connect(PnlExp, &ExpressionPanel::editRequested, PnlexEdt, [this] { PnlexEdt->bEditClick(viewer_body->height()); });
}

}  // namespace mirra
