/*
 * Runs the roll-up person wizard that creates a new person or changes a stored one, and the
 * hairstyle strip placed under it. Pages on a hidden-tab QTabWidget are switched only by the step
 * buttons, while everything outside the panel (body model, sliders, head editor, progress gauge,
 * person list) is reached through the optional callbacks in host_, each checked before use. The
 * record being built lives in person_ and is filled step by step from the panel and from the
 * person on show. bOverClick writes it with AppendPerson or ReplacePerson. PersonEditMode is 1
 * while creating, 2 while changing and 0 when closed; the later steps act only while it is not 0.
 */
#include "person/PersonWizard.h"

#include "catalog/CatalogFiles.h"
#include "person/PersonStore.h"
#include "platform/DialogService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <optional>
#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace mirra {

namespace {

const QString kEmptyName = QStringLiteral("名字不能为空，谢谢.");
const QString kDuplicate = QStringLiteral("名字重复，请重新输入，谢谢.");
const QString kNoBodyType = QStringLiteral("您尚未选择合适的体型，请选择.");
const QString kPersonGone = QStringLiteral("要修改的人物已被删除或替换，修改没有保存.");
const QString kNotSaved = QStringLiteral("人物没有保存：");

// Asked-for heights of the roll-up per step; setPanelHeight raises each to what the current page
// needs.
constexpr int kPageHeightName = 135;
constexpr int kPageHeightModify = 210;
constexpr int kPageHeightFace = 95;
constexpr int kHairPanelHeight = 150;

const char* kStyle = R"(
#Pnlnew, #PnlChHair { background: #f7f7f9; border: 1px solid #b9bcc6; border-radius: 4px; }
#PnlnewBar, #PnlChHairBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #4d6fa8, stop:1 #3a5688);
    border-top-left-radius: 4px; border-top-right-radius: 4px; }
#PnlnewCaption, #PnlChHairCaption { color: white; font-weight: 600; padding-left: 6px; }
#PnlnewClose { color: white; border: none; font-weight: 700; padding: 0 6px; }
#PnlnewClose:hover { background: #c0392b; }
QTabWidget::pane { border: none; background: transparent; }
QLabel[heading="true"] { color: #22324f; font-weight: 700; }
QLabel[note="true"] { color: #5c6370; }
QPushButton { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:1 #e4e7ee);
    border: 1px solid #a8adba; border-radius: 3px; padding: 3px 12px; color: #1d2433; }
QPushButton:hover { border-color: #4d6fa8; }
QPushButton:pressed { background: #d5dbe8; }
QPushButton[primary="true"] { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #5b80bd, stop:1 #3f5f96);
    color: white; border-color: #34507f; }
QLineEdit, QSpinBox { border: 1px solid #a8adba; border-radius: 3px; padding: 2px 4px; background: white; }
QLineEdit:focus, QSpinBox:focus { border-color: #4d6fa8; }
QListWidget { border: 1px solid #c9ccd4; background: white; }
QListWidget::item:selected { background: #dbe5f6; color: #1d2433; border: 1px solid #4d6fa8; }
)";

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("heading", true);
    return l;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("note", true);
    l->setWordWrap(true);
    return l;
}

QPushButton* button(const QString& name, const QString& text, QWidget* parent, bool primary = false) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setProperty("primary", primary);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The leading stretch pushes the buttons to the right edge of the row.
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* w : widgets) row->addWidget(w);
    return row;
}

// A caption bar for a roll-up panel.
QWidget* captionBar(const QString& name, QLabel*& caption, const QString& text, QWidget* parent) {
    // Object names end in "Bar" and "Caption" so the stylesheet's #PnlnewBar and #PnlChHairCaption
    // style rules match; the caption label is handed back through `caption` so callers can retitle
    // it later.
    auto* bar = new QWidget(parent);
    bar->setObjectName(name + QStringLiteral("Bar"));
    // A plain QWidget paints a stylesheet background only with this attribute set.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(22);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 2, 0);
    caption = new QLabel(text, bar);
    caption->setObjectName(name + QStringLiteral("Caption"));
    row->addWidget(caption, 1);
    return bar;
}

// A thumbnail picture scaled into `box`, centred on white; a grey tile with the caption when the
// file is missing.
QIcon thumbnail(const QString& path, const QString& caption, QSize box) {
    QPixmap out(box);
    out.fill(Qt::white);
    QPainter p(&out);
    QImageReader reader(path);
    // Applies any orientation stored in the picture file before scaling.
    reader.setAutoTransform(true);
    // An empty path skips the read, so the caption tile is drawn.
    QImage img = path.isEmpty() ? QImage() : reader.read();
    if (!img.isNull()) {
        img = img.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centres the scaled picture: a 90x60 picture in a 90x110 box is drawn at (0, 25).
        p.drawImage((box.width() - img.width()) / 2, (box.height() - img.height()) / 2, img);
    } else {
        p.fillRect(out.rect().adjusted(2, 2, -2, -2), QColor(0xe4, 0xe7, 0xee));
        p.setPen(QColor(0x5c, 0x63, 0x70));
        p.drawText(out.rect(), Qt::AlignCenter | Qt::TextWordWrap, caption);
    }
    return QIcon(out);
}

// Fits `across` tiles into the visible width and the full height: a 300x120 viewport with across 3
// gives a 96x116 grid cell and a 90x110 icon. The floor of 16 keeps sizes positive in a tiny
// viewport.
void setThumbnailSize(QListWidget* grid, int across) {
    const QRect r = grid->viewport()->contentsRect();
    const int w = std::max(16, r.width() / across - 4);
    const int h = std::max(16, r.height() - 4);
    grid->setIconSize({w - 6, h - 6});
    grid->setGridSize({w, h});
}

QListWidget* thumbnailGrid(const QString& name, QWidget* parent) {
    auto* grid = new QListWidget(parent);
    grid->setObjectName(name);
    grid->setViewMode(QListView::IconMode);
    grid->setFlow(QListView::LeftToRight);
    grid->setWrapping(false);
    grid->setMovement(QListView::Static);
    grid->setResizeMode(QListView::Adjust);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A single row that scrolls sideways only, since wrapping is off.
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setToolTip(QStringLiteral("点击载入"));
    grid->setCursor(Qt::PointingHandCursor);
    return grid;
}

}  // namespace

// The whole widget tree is built here, so every member pointer is set before any slot can run.
PersonWizard::PersonWizard(PersonWizardHost host, QWidget* parent) : QObject(parent), host_(std::move(host)) {
    build(parent);
}

PersonWizard::~PersonWizard() = default;

// With FromName, frame 100x40 and i = 3: x = 120 * 1 + 30 = 150, y = 43 * 1 + 25 = 68. With
// FromBodyType the same input gives x = 1 * 110 + 10 = 120, y = 1 * 50 + 10 = 60. Even i go in the
// left column, odd i in the right.
QPoint PersonWizard::SliderFramePosition(int i, QSize frame, BodySliderLayout layout) {
    if (layout == BodySliderLayout::FromName)
        return {(frame.width() + 20) * (i % 2) + 30, (frame.height() + 3) * (i / 2) + 25};
    return {(i % 2) * (frame.width() + 10) + 10, (i / 2) * (frame.height() + 10) + 10};
}

void PersonWizard::build(QWidget* parent) {
    Pnlnew = new QFrame(parent);
    Pnlnew->setObjectName(QStringLiteral("Pnlnew"));
    Pnlnew->setAttribute(Qt::WA_StyledBackground);
    Pnlnew->setStyleSheet(QString::fromUtf8(kStyle));
    auto* outer = new QVBoxLayout(Pnlnew);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    QWidget* bar = captionBar(QStringLiteral("Pnlnew"), PnlnewCaption, QStringLiteral("人物编辑"), Pnlnew);
    PnlnewClose = new QToolButton(bar);
    PnlnewClose->setObjectName(QStringLiteral("PnlnewClose"));
    PnlnewClose->setText(QStringLiteral("×"));
    PnlnewClose->setCursor(Qt::PointingHandCursor);
    // The layout is the QHBoxLayout that captionBar made, so the close button lands at the bar's
    // right end.
    static_cast<QHBoxLayout*>(bar->layout())->addWidget(PnlnewClose);
    connect(PnlnewClose, &QToolButton::clicked, this, &PersonWizard::closeWizard);
    outer->addWidget(bar);

    PcNew = new QTabWidget(Pnlnew);
    PcNew->setObjectName(QStringLiteral("PcNew"));
    // The tab bar stays hidden; steps move only through showPage.
    PcNew->tabBar()->hide();
    outer->addWidget(PcNew, 1);

    auto page = [&](const QString& name, const QString& title) {
        auto* w = new QWidget;
        w->setObjectName(name);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(8, 5, 8, 5);
        v->setSpacing(4);
        v->addWidget(heading(title, w));
        PcNew->addTab(w, title);
        // Each page gets its heading as the first widget; callers append the rest to the returned
        // layout.
        return std::pair{w, v};
    };

    // Page 0: name, sex, height and weight.
    {
        auto [w, v] = page(QStringLiteral("TabName"), QStringLiteral("第一步：名字"));
        auto* nameRow = new QHBoxLayout;
        nameRow->addWidget(new QLabel(QStringLiteral("名字"), w));
        EdtName = new QLineEdit(QStringLiteral("Lisa"), w);
        EdtName->setObjectName(QStringLiteral("EdtName"));
        EdtName->setMaxLength(64);
        nameRow->addWidget(EdtName, 1);
        auto* female = new QRadioButton(QStringLiteral("女性"), w);
        auto* male = new QRadioButton(QStringLiteral("男性"), w);
        female->setObjectName(QStringLiteral("cSexFemale"));
        male->setObjectName(QStringLiteral("cSexMale"));
        // Button ids 0 and 1 are what sexChosen and ModifyPerson rely on.
        cSex = new QButtonGroup(w);
        cSex->setObjectName(QStringLiteral("cSex"));
        cSex->addButton(female, 0);
        cSex->addButton(male, 1);
        female->setChecked(true);
        nameRow->addSpacing(6);
        nameRow->addWidget(female);
        nameRow->addWidget(male);
        v->addLayout(nameRow);

        auto* bmiRow = new QHBoxLayout;
        bmiRow->addWidget(new QLabel(QStringLiteral("身高"), w));
        EdtHigh = new QSpinBox(w);
        EdtHigh->setObjectName(QStringLiteral("EdtHigh"));
        EdtHigh->setRange(0, 250);
        EdtHigh->setSuffix(QStringLiteral(" cm"));
        // At 0 the spin box shows the special text instead of a number, so 0 reads as "not given".
        EdtHigh->setValue(0);
        EdtHigh->setSpecialValueText(QStringLiteral("—"));
        EdtHigh->setButtonSymbols(QAbstractSpinBox::NoButtons);
        bmiRow->addWidget(EdtHigh, 1);
        bmiRow->addWidget(new QLabel(QStringLiteral("体重"), w));
        EdtWeight = new QSpinBox(w);
        EdtWeight->setObjectName(QStringLiteral("EdtWeight"));
        EdtWeight->setRange(0, 300);
        EdtWeight->setSuffix(QStringLiteral(" kg"));
        EdtWeight->setValue(0);
        EdtWeight->setSpecialValueText(QStringLiteral("—"));
        EdtWeight->setButtonSymbols(QAbstractSpinBox::NoButtons);
        bmiRow->addWidget(EdtWeight, 1);
        bBMI = button(QStringLiteral("bBMI"), QStringLiteral("身材测算"), w);
        bmiRow->addWidget(bBMI);
        v->addLayout(bmiRow);
        v->addStretch(1);
        b1_2 = button(QStringLiteral("b1_2"), QStringLiteral("下一步"), w, true);
        v->addLayout(buttonRow({b1_2}));
        connect(b1_2, &QPushButton::clicked, this, &PersonWizard::b1_2Click);
        connect(bBMI, &QPushButton::clicked, this, &PersonWizard::bBMIClick);
        // Return in the name field runs the same check as the next button.
        connect(EdtName, &QLineEdit::returnPressed, this, &PersonWizard::b1_2Click);
    }
    // Page 1: body type.
    {
        auto [w, v] = page(QStringLiteral("TabBodyType"), QStringLiteral("第二步：选择体型"));
        v->addWidget(note(QStringLiteral("点击左侧里合适的体型"), w));
        VBody = thumbnailGrid(QStringLiteral("VBody"), w);
        VBody->setMinimumHeight(60);
        v->addWidget(VBody, 1);
        b2_1 = button(QStringLiteral("b2_1"), QStringLiteral("上一步"), w);
        b2_2 = button(QStringLiteral("b2_2"), QStringLiteral("下一步"), w, true);
        v->addLayout(buttonRow({b2_1, b2_2}));
        connect(b2_1, &QPushButton::clicked, this, &PersonWizard::b2_1Click);
        connect(b2_2, &QPushButton::clicked, this, &PersonWizard::b2_2Click);
        // The clicked item's row in the grid, not the model row, is passed on.
        connect(VBody, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { VBodyImageSelect(VBody->row(item)); });
    }
    // Page 2: body parameters.
    {
        auto [w, v] = page(QStringLiteral("TabBodyShape"), QStringLiteral("第二步：体型详细参数设置"));
        v->addWidget(note(QStringLiteral("直接点下一步跳过"), w));
        v->addWidget(note(QStringLiteral("系统已自动生成体型参数，通过滚动条可进行再次微调"), w));
        v->addStretch(1);
        b3_1 = button(QStringLiteral("b3_1"), QStringLiteral("上一步"), w);
        b3_2 = button(QStringLiteral("b3_2"), QStringLiteral("下一步"), w, true);
        v->addLayout(buttonRow({b3_1, b3_2}));
        connect(b3_1, &QPushButton::clicked, this, &PersonWizard::b3_1Click);
        connect(b3_2, &QPushButton::clicked, this, &PersonWizard::b3_2Click);
    }
    // Page 3: face.
    {
        auto [w, v] = page(QStringLiteral("TabFace"), QStringLiteral("第三步：头像编辑"));
        v->addWidget(note(QStringLiteral("通过下面简单的3步完成头像的编辑"), w));
        v->addStretch(1);
        b4_1 = button(QStringLiteral("b4_1"), QStringLiteral("上一步"), w);
        b4_2 = button(QStringLiteral("b4_2"), QStringLiteral("下一步"), w, true);
        v->addLayout(buttonRow({b4_1, b4_2}));
        connect(b4_1, &QPushButton::clicked, this, &PersonWizard::b4_1Click);
        connect(b4_2, &QPushButton::clicked, this, &PersonWizard::b4_2Click);
    }
    // Page 4: hairstyle and finish.
    {
        auto [w, v] = page(QStringLiteral("TabHair"), QStringLiteral("第四步：发型调整"));
        v->addStretch(1);
        cDefault = new QCheckBox(QStringLiteral("设置为默认人物"), w);
        cDefault->setObjectName(QStringLiteral("cDefault"));
        v->addWidget(cDefault);
        bsSkinSpeedButton27 = button(QStringLiteral("bsSkinSpeedButton27"), QStringLiteral("上一步"), w);
        bOver = button(QStringLiteral("bOver"), QStringLiteral("完成"), w, true);
        v->addLayout(buttonRow({bsSkinSpeedButton27, bOver}));
        connect(bsSkinSpeedButton27, &QPushButton::clicked, this, &PersonWizard::bsSkinSpeedButton27Click);
        // Wrapped in a lambda so the bool that bOverClick gives back is dropped.
        connect(bOver, &QPushButton::clicked, this, [this] { bOverClick(); });
    }
    Pnlnew->hide();
    // Resizes of the panel itself re-fit the body thumbnails; the parent's resizes are watched
    // below.
    Pnlnew->installEventFilter(this);

    // The hairstyle strip below the wizard.
    PnlChHair = new QFrame(parent);
    PnlChHair->setObjectName(QStringLiteral("PnlChHair"));
    PnlChHair->setAttribute(Qt::WA_StyledBackground);
    PnlChHair->setStyleSheet(QString::fromUtf8(kStyle));
    auto* hv = new QVBoxLayout(PnlChHair);
    hv->setContentsMargins(1, 1, 1, 4);
    hv->setSpacing(3);
    QLabel* hairCaption = nullptr;
    hv->addWidget(captionBar(QStringLiteral("PnlChHair"), hairCaption, QStringLiteral("发型选择"), PnlChHair));
    VHair = thumbnailGrid(QStringLiteral("VHair"), PnlChHair);
    auto* hairRow = new QHBoxLayout;
    hairRow->setContentsMargins(4, 0, 4, 0);
    hairRow->addWidget(VHair);
    hv->addLayout(hairRow, 1);
    connect(VHair, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { VHairImageSelect(VHair->row(item)); });
    // The strip is sibling to Pnlnew under the same parent and is positioned by placeHairPanel.
    PnlChHair->hide();

    if (parent) parent->installEventFilter(this);
}

// Follows resizes only and never swallows an event. A resized parent stretches the visible panel
// to its width at the top-left, keeping its height, and moves the hair strip along.
bool PersonWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == Pnlnew) {
            PnlnewResize();
        } else if (watched == Pnlnew->parentWidget() && Pnlnew->isVisible()) {
            Pnlnew->setGeometry(0, 0, Pnlnew->parentWidget()->width(), Pnlnew->height());
            placeHairPanel();
        }
    }
    return QObject::eventFilter(watched, event);
}

// Maps the male button (id 1) to 1 and anything else, including no choice, to 2.
int PersonWizard::sexChosen() const { return cSex->checkedId() == 1 ? 1 : 2; }

void PersonWizard::showPage(int page) { PcNew->setCurrentIndex(page); }

// The roll-up's fixed pixel heights, never less than what the page needs to show whole.
void PersonWizard::setPanelHeight(int height) {
    QWidget* page = PcNew->currentWidget();
    const int need = 24 + (page ? page->layout()->minimumSize().height() : 0) + 2;
    Pnlnew->resize(Pnlnew->width(), std::max(height, need));
    placeHairPanel();
}

void PersonWizard::open(int height) {
    // Opens at page 0 across the parent's full width, with the person list hidden. The page is
    // chosen before the height so the height fits page 0.
    PcNew->tabBar()->hide();
    if (host_.showPersonList) host_.showPersonList(false);
    QWidget* parent = Pnlnew->parentWidget();
    if (parent) Pnlnew->setGeometry(0, 0, parent->width(), Pnlnew->height());
    showPage(0);
    setPanelHeight(height);
    Pnlnew->show();
    EdtName->setFocus();
    Pnlnew->raise();
}

void PersonWizard::bCreatePersonClick() {
    PersonEditMode = 1;
    editedNumber_ = 0;
    editedName_.clear();
    editedWasDefault_ = false;
    ChosenBodyType = 0;
    // The new record starts as a copy of the person on show, so its model, measures and head carry
    // over until a later step replaces them.
    if (host_.currentPerson) person_ = host_.currentPerson();
    PnlnewCaption->setText(QStringLiteral("新建人物"));
    cSex->button(0)->setChecked(true);
    EdtName->clear();
    cDefault->setChecked(false);
    PnlChHair->hide();
    open(kPageHeightName);
}

void PersonWizard::ModifyPerson(int index) {
    const std::vector<THuman> persons = ReadPersons();
    // `index` is 0-based; out-of-range indexes do nothing.
    if (index < 0 || size_t(index) >= persons.size()) return;
    if (host_.loadPerson) host_.loadPerson(index + 1);
    // The stored record is the one changed, whatever the person on show becomes meanwhile.
    person_ = persons[size_t(index)];
    person_.standard = 0;
    // The store number is 1-based; it and the old name are kept so bOverClick can check the slot
    // still holds this person.
    editedNumber_ = index + 1;
    editedName_ = person_.name;
    // An empty name never counts as the default person.
    editedWasDefault_ = !editedName_.isEmpty() && editedName_ == DefaultPersonName();
    PersonEditMode = 2;
    ChosenBodyType = 0;
    PnlnewCaption->setText(QStringLiteral("修改人物"));
    // Stored sex 1 picks the male button, any other value the female one.
    cSex->button(person_.sex == 1 ? 1 : 0)->setChecked(true);
    EdtName->setText(person_.name);
    cDefault->setChecked(editedWasDefault_);
    PnlChHair->hide();
    open(kPageHeightModify);
}

// Checks the name, then makes sure the body on show matches the chosen sex and goes on to the
// body-parameter page. On a blank or duplicate name a message is shown, focus returns to the name
// field and nothing changes.
void PersonWizard::b1_2Click() {
    auto& dialogs = DialogService::instance();
    const QString name = EdtName->text();
    if (name.trimmed().isEmpty()) {
        dialogs.message(QString(), kEmptyName, MessageIcon::Information);
        EdtName->setFocus();
        return;
    }
    const std::vector<THuman> persons = ReadPersons();
    // Names are compared exactly as typed, untrimmed and case-sensitive.
    const bool taken = std::any_of(persons.begin(), persons.end(), [&](const THuman& p) { return p.name == name; });
    // While changing a person, keeping its own old name is not a duplicate.
    if (taken && (PersonEditMode != 2 || name != editedName_)) {
        dialogs.message(QString(), kDuplicate, MessageIcon::Information);
        EdtName->setFocus();
        return;
    }
    if (host_.gauge) host_.gauge(0);
    const int sex = sexChosen();
    person_.sex = sex;
    person_.name = name;
    // The body on show must be one of the chosen sex: keep it when it is, else load that sex's
    // first body model.
    if (host_.modelRows) {
        const std::vector<TModelInstant> rows = host_.modelRows();
        const THuman shown = host_.currentPerson ? host_.currentPerson() : person_;
        const auto sameRow = std::find_if(rows.begin(), rows.end(), [&](const TModelInstant& m) { return m.row == shown.model; });
        // The shown body is kept only when its model row is in the list, that row is of the chosen
        // sex and the shown person is of that sex too.
        const bool keep = sameRow != rows.end() && sameRow->sex == sex && shown.sex == sex;
        if (keep) {
            person_.model = shown.model;
        } else if (const auto first = std::find_if(rows.begin(), rows.end(), [&](const TModelInstant& m) { return m.sex == sex; });
                   first != rows.end()) {
            if (host_.gauge) host_.gauge(20);
            // Without a loadBody callback the model is taken as is; a failed load leaves
            // person_.model unchanged.
            if (!host_.loadBody || host_.loadBody(first->row)) person_.model = first->row;
        }
    }
    if (host_.gauge) host_.gauge(-1);
    fillBodyTypes();
    setPanelHeight(kPageHeightName);
    if (host_.showBodySliders) host_.showBodySliders(true, BodySliderLayout::FromName);
    if (host_.sliderValues) {
        // Takes the slider values that the body on show now has.
        person_.measures = host_.sliderValues();
        person_.measureCount = int(person_.measures.size());
    }
    if (host_.fullBodyView) host_.fullBodyView();
    showPage(2);
    setPanelHeight(kPageHeightName);
}

// Lists the model rows of the chosen sex. Each item keeps its index in the host's list, its model
// row and its picture path.
void PersonWizard::fillBodyTypes() {
    VBody->clear();
    if (!host_.modelRows) return;
    const std::vector<TModelInstant> rows = host_.modelRows();
    const int sex = sexChosen();
    // Runs before the items are made so the icon size matches the current viewport when thumbnails
    // are drawn.
    PnlnewResize();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].sex != sex) continue;
        auto* item = new QListWidgetItem(thumbnail(rows[i].image, rows[i].caption, VBody->iconSize()), rows[i].caption, VBody);
        item->setData(Qt::UserRole, int(i));
        item->setData(Qt::UserRole + 1, rows[i].row);
        item->setData(Qt::UserRole + 2, rows[i].image);
        item->setToolTip(QStringLiteral("点击载入"));
    }
}

void PersonWizard::b2_1Click() { showPage(0); setPanelHeight(kPageHeightName); }

// ChosenBodyType records the grid position; the model row read from the item is what is loaded and
// stored.
void PersonWizard::VBodyImageSelect(int index) {
    QListWidgetItem* item = VBody->item(index);
    if (!item) return;
    if (host_.gauge) host_.gauge(0);
    ChosenBodyType = index;
    const int row = item->data(Qt::UserRole + 1).toInt();
    if (host_.gauge) host_.gauge(20);
    const bool loaded = !host_.loadBody || host_.loadBody(row);
    if (host_.gauge) host_.gauge(-1);
    if (loaded) person_.model = row;
}

// Shows the body-parameter page with the FromBodyType slider layout and copies the sliders into
// person_.
void PersonWizard::b2_2Click() {
    if (ChosenBodyType == -1) {
        DialogService::instance().message(QString(), kNoBodyType, MessageIcon::Information);
        return;
    }
    showPage(2);
    if (host_.showBodySliders) host_.showBodySliders(true, BodySliderLayout::FromBodyType);
    copySliderValues();
    if (host_.fullBodyView) host_.fullBodyView();
    setPanelHeight(kPageHeightName);
}

// Keeps measureCount equal to the number of measures taken.
void PersonWizard::copySliderValues() {
    if (!host_.sliderValues) return;
    person_.measures = host_.sliderValues();
    person_.measureCount = int(person_.measures.size());
}

void PersonWizard::b3_1Click() {
    showPage(0);
    setPanelHeight(kPageHeightName);
    if (host_.showBodySliders) host_.showBodySliders(false, BodySliderLayout::FromName);
}

// Takes the final slider values, then height and weight from the host's measuring, which replace
// those in person_, and opens the head editor on the face page.
void PersonWizard::b3_2Click() {
    copySliderValues();
    if (host_.bodyMeasures) {
        const auto [height, weight] = host_.bodyMeasures();
        person_.height = height;
        person_.weight = weight;
    }
    if (host_.showBodySliders) host_.showBodySliders(false, BodySliderLayout::FromName);
    showPage(3);
    setPanelHeight(kPageHeightFace);
    if (host_.openHeadEditor) host_.openHeadEditor();
}

// Closes the head editor and goes back through b2_2Click, which shows the sliders again and
// recopies their values.
void PersonWizard::b4_1Click() {
    if (host_.hideHeadEditor) host_.hideHeadEditor();
    setPanelHeight(kPageHeightName);
    b2_2Click();
}

// Copies the head, body texture and hair key from the person on show, then fills the hair strip
// with styles of the chosen sex.
void PersonWizard::b4_2Click() {
    // Only from the face step: a face finished elsewhere does not move the wizard on.
    if (PersonEditMode == 0 || PcNew->currentIndex() != 3) return;
    // The face and the skin are the head editor's: they are on the person on show now.
    if (host_.currentPerson) {
        const THuman shown = host_.currentPerson();
        person_.headKey = shown.headKey;
        person_.bodyTexture = shown.bodyTexture;
        person_.hairKey = shown.hairKey;
    }
    showPage(4);
    if (host_.hideHeadEditor) host_.hideHeadEditor();
    VHair->clear();
    setPanelHeight(kPageHeightName);
    PnlChHair->show();
    placeHairPanel();
    PnlChHair->raise();
    // Sizes the tiles before they are drawn so each thumbnail matches the icon size.
    setThumbnailSize(VHair, 4);
    if (host_.hairstyles) {
        const int sex = sexChosen();
        for (const auto& [tileIndex, hair] : host_.hairstyles()) {
            if (hair.sex != sex) continue;
            auto* item = new QListWidgetItem(thumbnail(hair.icon, hair.caption, VHair->iconSize()), QString(), VHair);
            // The host's tile index is kept for wearHair, the keyname for person_.hairKey.
            item->setData(Qt::UserRole, tileIndex);
            item->setData(Qt::UserRole + 1, hair.keyname);
            item->setToolTip(hair.caption.isEmpty() ? QStringLiteral("点击载入") : hair.caption);
        }
    }
}

void PersonWizard::placeHairPanel() {
    if (!PnlChHair->isVisible()) return;
    // Places the strip 5 pixels below the panel at the same x and width; nothing happens while it
    // is hidden.
    PnlChHair->setGeometry(Pnlnew->x(), Pnlnew->y() + Pnlnew->height() + 5, Pnlnew->width(), kHairPanelHeight);
    setThumbnailSize(VHair, 4);
}

void PersonWizard::VHairImageSelect(int index) {
    QListWidgetItem* item = VHair->item(index);
    if (!item) return;
    // The hair is put on the shown person through the host first; hairKey is set even without that
    // callback.
    if (host_.wearHair) host_.wearHair(item->data(Qt::UserRole).toInt());
    person_.hairKey = item->data(Qt::UserRole + 1).toString();
}

// Hides the hair strip and redoes the parameter step, which reopens the face page and head editor.
void PersonWizard::bsSkinSpeedButton27Click() {
    PnlChHair->hide();
    b3_2Click();
}

// Setting PersonEditMode to 0 makes b4_2Click and bOverClick do nothing until the wizard is opened
// again.
void PersonWizard::finishUi() {
    PnlChHair->hide();
    Pnlnew->hide();
    if (host_.hideSkinPanel) host_.hideSkinPanel();
    if (host_.showBodySliders) host_.showBodySliders(false, BodySliderLayout::FromName);
    PersonEditMode = 0;
}

// Saves person_ and closes the wizard, giving true only when the store was written. On a vanished
// person or a failed write a message is shown, the wizard stays open and false is returned.
bool PersonWizard::bOverClick() {
    if (PersonEditMode != 1 && PersonEditMode != 2) return false;
    auto& dialogs = DialogService::instance();
    THuman p = person_;
    p.standard = 0;
    p.measureCount = int(p.measures.size());
    try {
        if (PersonEditMode == 2) {
            // The number the wizard opened with must still hold the person it opened.
            const std::vector<THuman> persons = ReadPersons();
            // The slot must exist and still carry the old name; otherwise nothing is written.
            if (editedNumber_ < 1 || size_t(editedNumber_) > persons.size() || persons[size_t(editedNumber_ - 1)].name != editedName_) {
                dialogs.message(QString(), kPersonGone, MessageIcon::Information);
                return false;
            }
        }
        // The default person's name goes down in the same write as the person. A renamed default
        // person stays the default under the new name.
        const QString d = DefaultPersonName();
        // A person is the default when its new name is the stored default, or when it was the
        // default under an old name that is still the stored one.
        const bool isDefault = p.name == d || (editedWasDefault_ && editedName_ == d);
        std::optional<QString> newDefault;
        // Unticked for the default person, an empty name goes down as the default. Ticked with a
        // name that differs from the stored one, that name goes down: renaming default "Ann" to
        // "Bea" with the box ticked writes "Bea". Otherwise defaultName stays null and the stored
        // default is not touched.
        if (isDefault && !cDefault->isChecked())
            newDefault = QString();
        else if (cDefault->isChecked() && p.name != d)
            newDefault = p.name;
        const QString* defaultName = newDefault ? &*newDefault : nullptr;
        if (PersonEditMode == 2)
            ReplacePerson(editedNumber_, p, defaultName);
        else
            AppendPerson(p, defaultName);
    } catch (const std::exception& e) {
        // The store's error text is decoded with the local 8-bit codec and shown after the fixed
        // prefix.
        dialogs.message(QString(), kNotSaved + QString::fromLocal8Bit(e.what()), MessageIcon::Error);
        return false;
    }
    finishUi();
    // Listeners are told only after the write and the panel closing have both happened.
    emit personsChanged();
    if (host_.showPersonList) host_.showPersonList(true);
    return true;
}

// Leaves without saving: both panels, the sliders and the head editor are hidden and the person
// list comes back.
void PersonWizard::closeWizard() {
    PnlChHair->hide();
    Pnlnew->hide();
    if (host_.showBodySliders) host_.showBodySliders(false, BodySliderLayout::FromName);
    if (host_.hideHeadEditor) host_.hideHeadEditor();
    PersonEditMode = 0;
    if (host_.showPersonList) host_.showPersonList(true);
}

void PersonWizard::PnlnewResize() {
    // Three body tiles across the panel; the hair strip follows the panel.
    setThumbnailSize(VBody, 3);
    placeHairPanel();
}

void PersonWizard::bBMIClick() {
    // Spin boxes left blank pass 0.
    if (host_.measureInWizard) host_.measureInWizard(EdtHigh->value(), EdtWeight->value());
}

}  // namespace mirra
