#pragma once
// The expression editor panel PnlexEdt: the tree of basic expressions (TvEx, pop-up PopExEdit)
// and the tree of expression actions (TvexList, pop-up PopExlist), each with its help lines; the
// action buttons of the expression panel repeated beside the actions. A double click plays the
// node; the menus open the editor dialogs and delete through the ExpressionLibrary.

#include "expression/ExpressionLibrary.h"

#include <QWidget>

#include <array>

class QAction;
class QGroupBox;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mirra {

class ExpressionPanel;
class ExpressionPlayers;

class ExpressionEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 513;
    static constexpr int kHeight = 449;

    // panel, when given, plays the action buttons and has its captions refreshed after a change.
    ExpressionEditor(HeadModel& model, const QString& iniPath, ExpressionPlayers& players, ExpressionPanel* panel,
                     QWidget* parent = nullptr);

    ExpressionLibrary& library() { return library_; }

    // Shows or hides the panel; shown, it lies at the right of its parent above the viewer's
    // bottom edge (viewerHeight) and in front.
    void bEditClick(int viewerHeight);
    void TvExDblClick();
    void TvexListDblClick();
    void MenuItem2Click();
    void N53Click();
    void N54Click();
    void N13Click();
    void N14Click();
    void N15Click();
    void FillBasicTree();
    void FillActionTree();

    QGroupBox* PnlBasic = nullptr;
    QTreeWidget* TvEx = nullptr;
    QMenu* PopExEdit = nullptr;
    QGroupBox* PnlList = nullptr;
    QTreeWidget* TvexList = nullptr;
    QMenu* PopExlist = nullptr;

signals:
    // A basic expression or action was added, changed or deleted.
    void changed();

private:
    void openBasic(int mode, int target);
    void openAction(int mode, int target);
    void afterChange();

    ExpressionLibrary library_;
    ExpressionPlayers& players_;
    ExpressionPanel* panel_;
};

}  // namespace mirra
