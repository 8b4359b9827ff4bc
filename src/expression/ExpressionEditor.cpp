/*
 * A side panel with two trees: basic expressions split into system presets and user-defined ones,
 * and expression actions under a single root. Right-click menus open TFEx or TFExList in add (Mode
 * 1) or modify (Mode 2) mode, or delete an entry through ExpressionLibrary after a confirmation;
 * double-clicks play the chosen item through ExpressionPlayers. After each successful write the
 * affected tree is refilled, the panel's captions are refreshed when a panel was given, and
 * changed is emitted. A basic node keeps its FacList index in UserRole, while an action node is
 * identified by its position under the root, which must stay in ExList order.
 */
#include "expression/ExpressionEditor.h"

#include "expression/ExpressionDialogs.h"
#include "expression/ExpressionPanel.h"
#include "expression/ExpressionPlayer.h"
#include "platform/DialogService.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mirra {

namespace {

const QString kPrompt = QStringLiteral("提示");
const QChar Q = u'"';

QTreeWidget* makeTree(QWidget* parent, const char* name) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setHeaderHidden(true);
    tree->setToolTip(QStringLiteral("右键弹出菜单进行编辑"));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    return tree;
}

QMenu* makeMenu(QTreeWidget* tree, const char* name, std::initializer_list<std::pair<const char*, const char*>> items) {
    auto* menu = new QMenu(tree);
    menu->setObjectName(QString::fromLatin1(name));
    // Actions are created here by object name, and their handlers are attached later by those same
    // names through connectAction.
    for (const auto& [objectName, text] : items) menu->addAction(QString::fromUtf8(text))->setObjectName(QString::fromLatin1(objectName));
    QObject::connect(tree, &QWidget::customContextMenuRequested, menu,
                     [tree, menu](const QPoint& at) { menu->popup(tree->viewport()->mapToGlobal(at)); });
    return menu;
}

void connectAction(QMenu* menu, const char* name, QObject* context, std::function<void()> handler) {
    QObject::connect(menu->findChild<QAction*>(QString::fromLatin1(name)), &QAction::triggered, context, std::move(handler));
}

void addHelp(QVBoxLayout* box, QWidget* parent, std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
        auto* label = new QLabel(QString::fromUtf8(line), parent);
        label->setWordWrap(true);
        box->addWidget(label);
    }
}

// The selected node when it is on level 1 (a child of a root), else null.
QTreeWidgetItem* levelOne(QTreeWidget* tree) {
    QTreeWidgetItem* node = tree->currentItem();
    // Roots and grandchildren (the unit rows under a basic expression) give null, so clicks on
    // group headers or unit rows do nothing.
    return node && node->parent() && !node->parent()->parent() ? node : nullptr;
}

}  // namespace

ExpressionEditor::ExpressionEditor(HeadModel& model, const QString& iniPath, ExpressionPlayers& players, ExpressionPanel* panel,
                                   QWidget* parent)
    : QWidget(parent), library_(model, iniPath, &players), players_(players), panel_(panel) {
    setObjectName(QStringLiteral("PnlexEdt"));
    setAttribute(Qt::WA_StyledBackground);
    resize(kWidth, kHeight);
    auto* row = new QHBoxLayout(this);

    PnlBasic = new QGroupBox(QStringLiteral("编辑基本表情"), this);
    PnlBasic->setObjectName(QStringLiteral("PnlBasic"));
    auto* basic = new QVBoxLayout(PnlBasic);
    TvEx = makeTree(PnlBasic, "TvEx");
    basic->addWidget(TvEx, 1);
    addHelp(basic, PnlBasic,
            {"1、基本表情即单一表情，如努嘴、皱眉等；", "2、右键，选择编辑种类，弹出相应编辑窗口；", "3、左键，双击表情条目，能够看到编辑结果；",
             "4、系统预置多种基本表情，可充分利用。"});
    PopExEdit = makeMenu(TvEx, "PopExEdit", {{"MenuItem2", "增加基本表情"}, {"N53", "修改基本表情"}, {"N54", "删除基本表情"}});
    connectAction(PopExEdit, "MenuItem2", this, [this] { MenuItem2Click(); });
    connectAction(PopExEdit, "N53", this, [this] { N53Click(); });
    connectAction(PopExEdit, "N54", this, [this] { N54Click(); });
    connect(TvEx, &QTreeWidget::itemDoubleClicked, this, [this] { TvExDblClick(); });

    PnlList = new QGroupBox(QStringLiteral("编辑表情动作"), this);
    PnlList->setObjectName(QStringLiteral("PnlList"));
    auto* actions = new QVBoxLayout(PnlList);
    TvexList = makeTree(PnlList, "TvexList");
    actions->addWidget(TvexList, 1);
    addHelp(actions, PnlList,
            {"1、表情动作由多种基本表情组合而成；", "2、右键，选择编辑种类，弹出相应编辑窗口；", "3、左键，双击条目，能够看到表情效果；",
             "4、表情按钮箱中的表情，即是由此处所编辑。"});
    PopExlist = makeMenu(TvexList, "PopExlist", {{"N13", "增加表情动作"}, {"N14", "修改表情动作"}, {"N15", "删除表情动作"}});
    connectAction(PopExlist, "N13", this, [this] { N13Click(); });
    connectAction(PopExlist, "N14", this, [this] { N14Click(); });
    connectAction(PopExlist, "N15", this, [this] { N15Click(); });
    connect(TvexList, &QTreeWidget::itemDoubleClicked, this, [this] { TvexListDblClick(); });

    // The action buttons of the expression panel (Tags 1…6) and its stop button.
    auto* buttons = new QHBoxLayout;
    const char* names[] = {"bsSkinSpeedButton20", "bsSkinSpeedButton21", "bsSkinSpeedButton22",
                           "bsSkinSpeedButton24", "bsSkinSpeedButton15", "bsSkinSpeedButton18"};
    for (int tag = 1; tag <= 6; ++tag) {
        auto* b = new QToolButton(PnlList);
        b->setObjectName(QString::fromLatin1(names[tag - 1]));
        // The Tag property numbers the buttons 1 to 6, and the button plays action Tag − 1.
        b->setProperty("Tag", tag);
        b->setText(QString::number(tag));
        connect(b, &QToolButton::clicked, this, [this, tag] {
            // When there is a panel, playback goes through it; otherwise the players are called
            // directly.
            if (panel_) panel_->playAction(tag - 1);
            else players_.PlayAction(tag - 1);
        });
        buttons->addWidget(b);
    }
    auto* stop = new QToolButton(PnlList);
    stop->setObjectName(QStringLiteral("bsSkinSpeedButton19"));
    stop->setText(QStringLiteral("■"));
    stop->setToolTip(QStringLiteral("暂停"));
    connect(stop, &QToolButton::clicked, this, [this] { players_.StopAction(); });
    buttons->addWidget(stop);
    actions->addLayout(buttons);

    row->addWidget(PnlBasic);
    row->addWidget(PnlList);
    // The panel starts hidden; bEditClick shows and places it.
    hide();
    FillBasicTree();
    FillActionTree();
}

void ExpressionEditor::bEditClick(int viewerHeight) {
    // Toggles visibility; a panel that has just been hidden does nothing more.
    setVisible(isHidden());
    if (isHidden()) return;
    FillBasicTree();  // the lists may have been read since the trees were filled
    FillActionTree();
    const int windowWidth = parentWidget() ? parentWidget()->width() : kWidth + 5;
    // The right edge sits 5 px inside the parent's right edge and the bottom sits at viewerHeight.
    // Without a parent, x = kWidth + 5 − kWidth − 5 = 0.
    setGeometry(windowWidth - kWidth - 5, viewerHeight - kHeight, kWidth, kHeight);
    raise();
}

void ExpressionEditor::TvExDblClick() {
    if (QTreeWidgetItem* node = levelOne(TvEx)) players_.PlayBasicExpression(node->data(0, Qt::UserRole).toInt());
}

void ExpressionEditor::TvexListDblClick() {
    // The position under the root is the action's index in ExList.
    if (QTreeWidgetItem* node = levelOne(TvexList)) players_.PreviewAction(node->parent()->indexOfChild(node));
}

void ExpressionEditor::openBasic(int mode, int target) {
    // The dialog lives on the stack with the window as parent and is destroyed when the run
    // returns.
    TFEx dialog(library_, window());
    dialog.Mode = mode;
    dialog.Target = target;
    connect(&dialog, &TFEx::saved, this, [this] {
        FillBasicTree();
        afterChange();
    });
    // FormShow runs here because the dialog reads Mode and Target only after construction.
    dialog.FormShow();
    RunExpressionDialog(dialog);
}

void ExpressionEditor::openAction(int mode, int target) {
    TFExList dialog(library_, window());
    dialog.Mode = mode;
    dialog.Target = target;
    connect(&dialog, &TFExList::saved, this, [this] {
        FillActionTree();
        afterChange();
    });
    dialog.FormShow();
    RunExpressionDialog(dialog);
}

void ExpressionEditor::afterChange() {
    if (panel_) panel_->refreshCaptions();
    emit changed();
}

// In add mode the target is not read.
void ExpressionEditor::MenuItem2Click() { openBasic(1, 0); }

void ExpressionEditor::N53Click() {
    QTreeWidgetItem* node = levelOne(TvEx);
    if (!node) {
        DialogService::instance().message({}, QStringLiteral("请选中要修改的基本表情."), MessageIcon::Information);
        return;
    }
    // The first root holds the system presets, so its nodes can be neither modified nor deleted.
    if (TvEx->indexOfTopLevelItem(node->parent()) == 0) {
        DialogService::instance().message({}, QStringLiteral("系统预设的基本表情不允许修改."), MessageIcon::Information);
        return;
    }
    openBasic(2, node->data(0, Qt::UserRole).toInt());
}

void ExpressionEditor::N54Click() {
    QTreeWidgetItem* node = levelOne(TvEx);
    if (!node) {
        DialogService::instance().message({}, QStringLiteral("未选中要删除的基本表情."), MessageIcon::Information);
        return;
    }
    if (TvEx->indexOfTopLevelItem(node->parent()) == 0) {
        DialogService::instance().message({}, QStringLiteral("系统预设的基本表情不允许删除."), MessageIcon::Information);
        return;
    }
    if (!DialogService::instance().ask(kPrompt, QStringLiteral("确定要删除基本表情") + Q + node->text(0) + Q + QStringLiteral("么?"))) return;
    // The library removes the entry by its FacList index, taken from the node's UserRole.
    const ExpressionEdit r = library_.removeBasic(node->data(0, Qt::UserRole).toInt());
    if (!r) {
        r.show();
        return;
    }
    // The later basic expressions moved down: their nodes and the actions' items take the new numbers.
    FillBasicTree();
    FillActionTree();
    afterChange();
}

void ExpressionEditor::N13Click() { openAction(1, 0); }

void ExpressionEditor::N14Click() {
    if (QTreeWidgetItem* node = levelOne(TvexList)) {
        openAction(2, node->parent()->indexOfChild(node));
        return;
    }
    DialogService::instance().message(kPrompt, QStringLiteral("未选中要修改的表情动作."), MessageIcon::Information);
}

void ExpressionEditor::N15Click() {
    QTreeWidgetItem* node = levelOne(TvexList);
    if (!node) {
        DialogService::instance().message(kPrompt, QStringLiteral("未选中要删除的表情动作."), MessageIcon::Information);
        return;
    }
    if (!DialogService::instance().ask(kPrompt, QStringLiteral("确定要删除表情动作") + Q + node->text(0) + Q + QStringLiteral("么?"))) return;
    const ExpressionEdit r = library_.removeAction(node->parent()->indexOfChild(node));
    if (!r) {
        r.show();
        return;
    }
    // Only this node is removed. The remaining children shift down one place, just as ExList does,
    // so their positions stay in step.
    delete node;
    afterChange();
}

void ExpressionEditor::FillBasicTree() {
    TvEx->clear();
    auto* presets = new QTreeWidgetItem(TvEx, {QStringLiteral("系统预设")});
    auto* own = new QTreeWidgetItem(TvEx, {QStringLiteral("用户自定义")});
    const HeadModel& m = library_.model();
    // With no movement units loaded, only the two empty group roots are shown.
    if (m.FapList.empty()) return;
    for (size_t i = 0; i < m.FacList.size(); ++i) {
        const tFac& f = m.FacList[i];
        // systype 1 marks a system preset; every other value goes under the user-defined root.
        auto* node = new QTreeWidgetItem(f.systype == 1 ? presets : own, {f.name});
        node->setData(0, Qt::UserRole, int(i));  // the image index: the basic expression number
        // Presets list no unit rows; user expressions list each known unit, and unit numbers
        // outside FapList are skipped.
        if (f.systype == 1) continue;
        for (int32_t u : f.faps)
            if (u >= 0 && size_t(u) < m.FapList.size()) new QTreeWidgetItem(node, {m.FapList[size_t(u)].name});
    }
    // Only the roots are expanded, so the basic expressions are visible while their unit rows stay
    // collapsed.
    TvEx->expandToDepth(0);
}

void ExpressionEditor::FillActionTree() {
    TvexList->clear();
    auto* root = new QTreeWidgetItem(TvexList, {QStringLiteral("自定义表情动作")});
    const HeadModel& m = library_.model();
    for (const tFacListItem& x : m.ExList) {
        auto* node = new QTreeWidgetItem(root, {x.name});
        for (const tFacListEntry& item : x.items) {
            const QString name = item.fac >= 0 && size_t(item.fac) < m.FacList.size() ? m.FacList[size_t(item.fac)].name : QString();
            // Each item reads as name, a space and its duration; an unknown basic expression
            // leaves just the space and the duration.
            new QTreeWidgetItem(node, {name + u' ' + ExpressionLibrary::FormatDuration(item.ter)});
        }
    }
    root->setExpanded(true);
}

}  // namespace mirra
