/*
 * Builds the three expression editor dialogs in code and runs their handlers. TFEx and TFExList
 * share one flow: the constructor fills the left list LbFap from the library's model, the opener
 * sets Mode and Target and then calls FormShow to load LbFac, the ">>" buttons copy selected LbFap
 * rows into LbFac, and BitBtn1Click collects LbFac's hidden numbers, validates them, asks, writes
 * through ExpressionLibrary, emits saved and accepts. TFLastTime reads and rewrites the duration
 * column of the rows selected in its owner's LbFac. Every row keeps its item number as text in
 * hidden column 1, which is read back with toInt.
 */
#include "expression/ExpressionDialogs.h"

#include "expression/ExpressionLibrary.h"
#include "platform/DialogService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tuple>

namespace mirra {

namespace {

const QString kPrompt = QStringLiteral("提示");
// Quotation mark put around the name inside the confirmation questions.
const QChar Q = u'"';

// A flat list with the given columns; `hidden` is the column that holds a number.
QTreeWidget* makeList(QWidget* parent, const char* name, const QStringList& headers, int hidden, bool multi) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    // The number column stays hidden but readable through text(hidden); the OK handlers parse it
    // back into item numbers.
    list->setColumnHidden(hidden, true);
    // With multi, shift and ctrl clicks select several rows, which SelectedRows then returns for
    // ">>" and delete.
    list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    return list;
}

QToolButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    return b;
}

QPushButton* makeOk(QWidget* parent, const char* name) {
    auto* b = new QPushButton(QStringLiteral("确定"), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without auto-default, a focused OK button does not become the dialog's default, so pressing
    // Enter in an edit box does not start validation.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* makeEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// A pop-up menu on a list, its actions named and calling the given handlers.
QMenu* popUp(QTreeWidget* list, std::initializer_list<std::tuple<const char*, QString, std::function<void()>>> items) {
    // The menu is a child of the list and is destroyed with it.
    auto* menu = new QMenu(list);
    for (const auto& [name, text, handler] : items) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        // The list is the connection context, so the handlers stop firing once the list is
        // destroyed.
        QObject::connect(a, &QAction::triggered, list, handler);
    }
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested position is in viewport coordinates, so it is mapped through the viewport
    // before the menu pops up.
    QObject::connect(list, &QWidget::customContextMenuRequested, menu,
                     [list, menu](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
    return menu;
}

void deleteSelected(QTreeWidget* list) {
    // The selected rows are gathered before any deletion, so removing items does not disturb the
    // index loop in SelectedRows; deleting an item takes it out of its tree.
    for (QTreeWidgetItem* row : SelectedRows(list)) delete row;
}

}  // namespace

// Only top-level rows are checked, and they come back in list order, not in the order they were
// clicked.
std::vector<QTreeWidgetItem*> SelectedRows(QTreeWidget* list) {
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected()) rows.push_back(list->topLevelItem(i));
    return rows;
}

// ---- TFEx ----

TFEx::TFEx(ExpressionLibrary& library, QWidget* parent) : QDialog(parent), library_(library) {
    setObjectName(QStringLiteral("TFEx"));
    setWindowTitle(QStringLiteral("基本表情编辑"));
    // Column 1 holds each unit's own index field, not its position in FapList.
    LbFap = makeList(this, "LbFap", {QStringLiteral("表情单元"), QString()}, 1, true);
    bRight = makeButton(this, "bRight", QStringLiteral(">>"));
    Edit1 = makeEdit(this, "Edit1");
    bsSkinButton1 = makeOk(this, "bsSkinButton1");
    LbFac = makeList(this, "LbFac", {QStringLiteral("表情"), QString()}, 1, true);
    // Right-clicking the chosen list offers one entry, delete, which removes every selected row.
    PopFac = popUp(LbFac, {{"N2", QStringLiteral("删除"), [this] { N2Click(); }}});

    auto* grid = new QGridLayout(this);
    grid->addWidget(LbFap, 0, 0, 3, 1);
    grid->addWidget(bRight, 1, 1);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("基本表情名称："), this));
    nameRow->addWidget(Edit1, 1);
    grid->addLayout(nameRow, 0, 2);
    grid->addWidget(LbFac, 1, 2, 2, 1);
    grid->addWidget(bsSkinButton1, 3, 2, Qt::AlignRight);
    connect(bRight, &QToolButton::clicked, this, &TFEx::SpeedButton1Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TFEx::BitBtn1Click);
    // The unit list is filled only once, at construction, so each dialog shows the model as it was
    // when that dialog was built.
    FormCreate();
}

void TFEx::FormCreate() {
    for (const tFap& f : library_.model().FapList)
        new QTreeWidgetItem(LbFap, {f.name, QString::number(f.index)});
}

// Must run after Mode and Target are set. Add mode starts with an empty name and list. In modify
// mode, a Target outside FacList leaves the list empty and the name untouched.
void TFEx::FormShow() {
    LbFac->clear();
    if (Mode == 1) {
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    const HeadModel& m = library_.model();
    if (Target < 0 || size_t(Target) >= m.FacList.size()) return;
    const tFac& f = m.FacList[size_t(Target)];
    Edit1->setText(f.name);
    for (int32_t u : f.faps) {
        // A unit number outside FapList shows with an empty name but keeps its number, so saving
        // writes it back unchanged.
        const QString name = u >= 0 && size_t(u) < m.FapList.size() ? m.FapList[size_t(u)].name : QString();
        new QTreeWidgetItem(LbFac, {name, QString::number(u)});
    }
}

void TFEx::SpeedButton1Click() {
    // Each click appends copies, so choosing the same unit in two clicks lists it twice.
    for (QTreeWidgetItem* row : SelectedRows(LbFap)) new QTreeWidgetItem(LbFac, {row->text(0), row->text(1)});
}

void TFEx::N2Click() { deleteSelected(LbFac); }

void TFEx::BitBtn1Click() {
    const QString name = Edit1->text().trimmed();
    std::vector<int32_t> faps;
    // Units are saved in LbFac row order; a hidden cell that is not a number reads as 0.
    for (int i = 0; i < LbFac->topLevelItemCount(); ++i) faps.push_back(LbFac->topLevelItem(i)->text(1).toInt());
    // A failed check shows its message and writes nothing; the focus goes to the name only when
    // the name is empty.
    if (const ExpressionEdit check = ExpressionLibrary::CheckBasic(name, faps); !check) {
        check.show();
        if (name.isEmpty()) Edit1->setFocus();
        return;
    }
    // For example, Mode 1 with the name N asks 确定要增加基本表情"N"么?
    const QString question = (Mode == 1 ? QStringLiteral("确定要增加基本表情") : QStringLiteral("确定要修改基本表情")) + Q + name + Q + QStringLiteral("么?");
    // Answering no leaves the dialog open with the edits kept.
    if (!DialogService::instance().ask(kPrompt, question)) return;
    // Any Mode other than 1 modifies the basic expression at Target.
    const ExpressionEdit r = Mode == 1 ? library_.addBasic(name, faps) : library_.modifyBasic(Target, name, faps);
    if (!r) {
        r.show();
        return;
    }
    // saved is emitted before accept, so the opener refreshes its trees while this dialog still
    // exists.
    emit saved();
    accept();
}

// ---- TFExList ----

TFExList::TFExList(ExpressionLibrary& library, QWidget* parent) : QDialog(parent), library_(library) {
    setObjectName(QStringLiteral("TFExList"));
    setWindowTitle(QStringLiteral("表情动作编辑器"));
    LbFap = makeList(this, "LbFap", {QStringLiteral("基本表情"), QString()}, 1, true);
    bRight = makeButton(this, "bRight", QStringLiteral(">>"));
    bsSkinSpeedButton1 = makeButton(this, "bsSkinSpeedButton1", QStringLiteral(">"));
    Edit1 = makeEdit(this, "Edit1");
    Bcur = new QCheckBox(QStringLiteral("循环播放"), this);
    Bcur->setObjectName(QStringLiteral("Bcur"));
    bsSkinButton1 = makeOk(this, "bsSkinButton1");
    LbFac = makeList(this, "LbFac", {QStringLiteral("基本表情"), QString(), QStringLiteral("持续时间")}, 1, true);
    PopFac = popUp(LbFac, {{"N1", QStringLiteral("修改持续时间"), [this] { N1Click(); }},
                           {"N2", QStringLiteral("删除"), [this] { N2Click(); }}});

    auto* grid = new QGridLayout(this);
    grid->addWidget(LbFap, 0, 0, 4, 1);
    grid->addWidget(bRight, 1, 1);
    grid->addWidget(bsSkinSpeedButton1, 2, 1);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("表情动作名称："), this));
    nameRow->addWidget(Edit1, 1);
    nameRow->addWidget(Bcur);
    grid->addLayout(nameRow, 0, 2);
    grid->addWidget(LbFac, 1, 2, 3, 1);
    grid->addWidget(bsSkinButton1, 4, 2, Qt::AlignRight);
    connect(bRight, &QToolButton::clicked, this, &TFExList::SpeedButton1Click);
    connect(bsSkinSpeedButton1, &QToolButton::clicked, this, &TFExList::SpeedButton1Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TFExList::BitBtn1Click);
    FormCreate();
}

void TFExList::FormCreate() {
    const auto& facs = library_.model().FacList;
    // Column 1 holds the position in FacList, the same number an action item stores in fac.
    for (size_t i = 0; i < facs.size(); ++i) new QTreeWidgetItem(LbFap, {facs[i].name, QString::number(i)});
}

void TFExList::FormShow() {
    LbFac->clear();
    if (Mode == 1) {
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    const HeadModel& m = library_.model();
    if (Target < 0 || size_t(Target) >= m.ExList.size()) return;
    const tFacListItem& x = m.ExList[size_t(Target)];
    Edit1->setText(x.name);
    // Bcur holds the action's loop flag (cur), which is saved with it.
    Bcur->setChecked(x.cur);
    for (const tFacListEntry& item : x.items) {
        const QString name = item.fac >= 0 && size_t(item.fac) < m.FacList.size() ? m.FacList[size_t(item.fac)].name : QString();
        new QTreeWidgetItem(LbFac, {name, QString::number(item.fac), ExpressionLibrary::FormatDuration(item.ter)});
    }
}

void TFExList::SpeedButton1Click() {
    for (QTreeWidgetItem* row : SelectedRows(LbFap))
        new QTreeWidgetItem(LbFac, {row->text(0), row->text(1), ExpressionLibrary::FormatDuration(5)});
}

void TFExList::N1Click() {
    // With nothing selected, the duration dialog is not opened at all.
    if (SelectedRows(LbFac).empty()) return;
    // TFLastTime reads this dialog's current selection when it is constructed.
    TFLastTime dialog(*this);
    RunExpressionDialog(dialog);
}

void TFExList::N2Click() { deleteSelected(LbFac); }

void TFExList::BitBtn1Click() {
    const QString name = Edit1->text().trimmed();
    // Every duration is read before anything is asked or written.
    std::vector<tFacListEntry> items;
    QTreeWidgetItem* bad = nullptr;
    for (int i = 0; i < LbFac->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = LbFac->topLevelItem(i);
        const auto ter = ExpressionLibrary::ParseDuration(row->text(2));
        // Only the first unreadable duration is remembered. Every row still adds an item, with 1
        // in place of a bad value, so items stays one entry per row.
        if (!ter && !bad) bad = row;
        items.push_back({row->text(1).toInt(), ter.value_or(1)});
    }
    ExpressionEdit check = ExpressionLibrary::CheckAction(name, items);
    // The name and item checks are reported first. A bad duration is reported only when those
    // pass, and its row is made current so it can be seen.
    if (check && bad) {
        check = ExpressionLibrary::BadDuration(bad->text(2));
        LbFac->setCurrentItem(bad);
    }
    if (!check) {
        check.show();
        if (name.isEmpty()) Edit1->setFocus();
        return;
    }
    const QString question = (Mode == 1 ? QStringLiteral("确定要增加表情动作") : QStringLiteral("确定要修改表情动作")) + Q + name + Q + QStringLiteral("么?");
    if (!DialogService::instance().ask(kPrompt, question)) return;
    // The loop flag is taken from the checkbox at the moment OK is pressed.
    const ExpressionEdit r = Mode == 1 ? library_.addAction(name, Bcur->isChecked(), items)
                                       : library_.modifyAction(Target, name, Bcur->isChecked(), items);
    if (!r) {
        r.show();
        return;
    }
    emit saved();
    accept();
}

// ---- TFLastTime ----

TFLastTime::TFLastTime(TFExList& owner) : QDialog(&owner), owner_(owner) {
    setObjectName(QStringLiteral("TFLastTime"));
    setWindowTitle(QStringLiteral("修改持续时间"));
    Edit1 = makeEdit(this, "Edit1");
    // Read-only, because it only shows which rows the new duration will go to.
    Edit1->setReadOnly(true);
    Edit2 = makeEdit(this, "Edit2");
    // This value is always replaced by FormCreate.
    Edit2->setText(QStringLiteral("3"));
    SpinButton1 = new QWidget(this);
    SpinButton1->setObjectName(QStringLiteral("SpinButton1"));
    auto* spin = new QVBoxLayout(SpinButton1);
    spin->setContentsMargins(0, 0, 0, 0);
    spin->setSpacing(0);
    auto* up = makeButton(SpinButton1, "SpinButton1Up", QString());
    up->setArrowType(Qt::UpArrow);
    auto* down = makeButton(SpinButton1, "SpinButton1Down", QString());
    down->setArrowType(Qt::DownArrow);
    spin->addWidget(up);
    spin->addWidget(down);
    BitBtn1 = makeOk(this, "BitBtn1");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("基本表情名称："), this), 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("持续时间："), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(SpinButton1, 1, 2);
    grid->addWidget(BitBtn1, 2, 1, 1, 2, Qt::AlignRight);
    connect(up, &QToolButton::clicked, this, &TFLastTime::SpinButton1UpClick);
    connect(down, &QToolButton::clicked, this, &TFLastTime::SpinButton1DownClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFLastTime::BitBtn1Click);
    FormCreate();
}

void TFLastTime::FormCreate() {
    const auto rows = SelectedRows(owner_.LbFac);
    QString names;
    for (QTreeWidgetItem* row : rows) names += row->text(0) + QStringLiteral("; ");
    Edit1->setText(names);
    // With no row or several rows selected there is no single duration to show, so the box starts
    // at 0.5.
    if (rows.size() >= 2 || rows.empty()) {
        Edit2->setText(QStringLiteral("0.5"));
        return;
    }
    // A single row shows its own duration without the trailing 秒; for example "1.5秒" becomes
    // "1.5".
    QString seconds = rows.front()->text(2).trimmed();
    if (seconds.endsWith(u'秒')) seconds.chop(1);
    Edit2->setText(seconds);
}

void TFLastTime::SpinButton1UpClick() {
    bool ok = false;
    const float v = Edit2->text().trimmed().toFloat(&ok);
    // Steps by 0.1 only while the value is below 3.0, so 2.9 becomes 3.0 and 3.0 stays. Text that
    // is not a number is left alone.
    if (ok && v < 3.0f) Edit2->setText(QString::number(double(v + 0.1f), 'f', 1));
}

void TFLastTime::SpinButton1DownClick() {
    bool ok = false;
    const float v = Edit2->text().trimmed().toFloat(&ok);
    // Steps down only while above 0.2, so 0.3 becomes 0.2 and stops there.
    if (ok && v > 0.2f) Edit2->setText(QString::number(double(v - 0.1f), 'f', 1));
}

void TFLastTime::BitBtn1Click() {
    const auto ter = ExpressionLibrary::ParseDuration(Edit2->text());
    if (!ter) {
        ExpressionLibrary::BadDuration(Edit2->text().trimmed()).show();
        return;
    }
    // Every selected row gets the same parsed duration, written back through FormatDuration so all
    // rows share one format; the dialog closes only after a successful parse.
    for (QTreeWidgetItem* row : SelectedRows(owner_.LbFac)) row->setText(2, ExpressionLibrary::FormatDuration(*ter));
    accept();
}

}  // namespace mirra
