/*
 * Keeps the user's own garments and the panel that edits them. HomeMadeWardrobe holds fixed
 * records with one scene slot and one material library each, plus a thumbnail list of the records
 * in use. It also holds an edit mode: idle, adding or modifying. HomePanel's menu entries start a
 * mode in the wardrobe, and its file buttons fill the path labels. The confirm button hands those
 * labels to confirm(). Only a Done result closes the edit and redraws the list; a warning or a
 * failed load leaves the controls open for another try.
 */
#include "catalog/HomeMade.h"

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "scene/SlotLoading.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>

namespace mirra {

namespace {
const char* const kPictureFilter = "All (*.bmp *.jpg *.tga *.png);;Bitmaps (*.bmp);;Jpeg (*.jpg);;Tga (*.tga);;Png (*.png)";

void Warn(const char* text) {
    DialogService::instance().message(QStringLiteral("提示"), QString::fromUtf8(text), MessageIcon::Warning);
}
}  // namespace

HomeMadeWardrobe::HomeMadeWardrobe(CharacterScene& scene) : scene_(scene) {
    // Library k is named Lib followed by k, so the names run Lib0, Lib1 and so on up to the record
    // count.
    for (int k = 0; k < kHomeMadeRecords; ++k) libs_[size_t(k)].setName(QStringLiteral("Lib%1").arg(k));
}

void HomeMadeWardrobe::ClearHomeMadeRecords() {
    // Records, thumbnails and edit state are reset here; the scene slots and libraries are left as
    // they are.
    for (auto& r : records_) r = HomeMadeRecord{};
    thumbnails_.clear();
    HomeMadeEditMode = 0;
    editing_ = -1;
}

// Ascending record order, skipping empty records. Example: with records 0 and 2 in use, thumbnails
// is {0, 2}, so thumbnail 1 names record 2.
void HomeMadeWardrobe::rebuildThumbnails() {
    thumbnails_.clear();
    for (int k = 0; k < kHomeMadeRecords; ++k)
        if (!records_[size_t(k)].empty()) thumbnails_.push_back(k);
}

void HomeMadeWardrobe::startAdding() {
    HomeMadeEditMode = 1;
    editing_ = -1;
}

bool HomeMadeWardrobe::startModifying(int thumbnail) {
    // A negative or too-large thumbnail index, such as -1 when nothing is selected, leaves the
    // mode unchanged.
    if (thumbnail < 0 || size_t(thumbnail) >= thumbnails_.size()) return false;
    HomeMadeEditMode = 2;
    editing_ = thumbnails_[size_t(thumbnail)];
    return true;
}

bool HomeMadeWardrobe::remove(int thumbnail) {
    if (thumbnail < 0 || size_t(thumbnail) >= thumbnails_.size()) return false;
    const int k = thumbnails_[size_t(thumbnail)];
    // Slots are numbered from 1, so record k is shown by slot k + 1.
    scene_.sCloth(k + 1).setVisible(false);
    records_[size_t(k)] = HomeMadeRecord{};
    // An edit of the deleted record has nothing left to change.
    if (HomeMadeEditMode == 2 && editing_ == k) {
        HomeMadeEditMode = 0;
        editing_ = -1;
    }
    rebuildThumbnails();
    return true;
}

HomeMadeWardrobe::Result HomeMadeWardrobe::confirm(const QString& model, const QString& texture, const QString& icon, int mode) {
    // With no edit started, a confirm does nothing and shows no warning.
    if (HomeMadeEditMode == 0) return Result::Idle;
    // The fields are checked in order (model, texture, icon), and only the first missing one is
    // warned about.
    if (model.trimmed().isEmpty()) {
        Warn("请选择模型文件.");
        return Result::Warned;
    }
    if (texture.trimmed().isEmpty()) {
        Warn("请选择贴图文件.");
        return Result::Warned;
    }
    if (icon.trimmed().isEmpty()) {
        Warn("请选择显示文件.");
        return Result::Warned;
    }
    int k = editing_;
    if (HomeMadeEditMode == 1) {
        // A free record: after a delete the records in use keep theirs.
        k = -1;
        // The lowest empty record is taken. Example: records 0, 1 and 3 in use gives k = 2.
        for (int i = 0; i < kHomeMadeRecords && k < 0; ++i)
            if (records_[size_t(i)].empty()) k = i;
        if (k < 0) {
            Warn("最多支持5件服装同时展示，谢谢.");
            return Result::Warned;
        }
    }
    if (k < 0 || k >= kHomeMadeRecords) return Result::Idle;

    // Read everything first; the record, thumbnail and slot change only when both read.
    MeshData mesh;
    // The mesh is read into a local copy first, so a failed read leaves the slot, the record and
    // the edit mode untouched.
    if (LoadMeshDataFromContainer(model.trimmed(), mesh, LineRule::Head501) != SlotLoad::Loaded) return Result::LoadFailed;
    // A throwaway library proves the texture loads before the record's own library is cleared.
    MaterialLibrary fresh;
    const QString material = UniqueName(QStringLiteral("cloth_lib"), 1000000000u);
    Material* m = fresh.addTextureMaterial(material, texture.trimmed());
    if (!m) return Result::LoadFailed;

    // Paths are stored trimmed. Any mode other than 1 is stored as 0, which matches the combo's
    // two entries.
    records_[size_t(k)] = {model.trimmed(), texture.trimmed(), icon.trimmed(), mode == 1 ? 1 : 0};
    FreeFormMesh& slot = scene_.sCloth(k + 1);
    slot.setData(std::move(mesh));
    MaterialLibrary& lib = libs_[size_t(k)];
    lib.clear();
    // The loaded image is copied into the record's own library under the same material name, and
    // the throwaway library goes out of scope.
    Material* bound = lib.addTextureMaterial(material, m->image());
    bound->imagePath = m->imagePath;
    if (mode == 1) MaterialLibrary::setTransparency(*bound, true);
    slot.setMaterial(&lib, material);
    // The slot's hint is the model file's base name, the same text refreshList shows under the
    // thumbnail.
    slot.hint = QFileInfo(model).completeBaseName();
    slot.setVisible(true);
    rebuildThumbnails();
    HomeMadeEditMode = 0;
    editing_ = -1;
    return Result::Done;
}

// ---- The panel

HomeMadePanel::HomeMadePanel(HomeMadeWardrobe& wardrobe, QWidget* parent) : QFrame(parent), wardrobe_(wardrobe) {
    // Column 0 holds the captions, column 1 the chosen paths and the combo, column 2 the choose
    // buttons, and column 3 the thumbnail list spanning rows 0 to 5.
    setObjectName(QStringLiteral("PnlChCloth"));
    setWindowTitle(QStringLiteral("服装选择"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    const auto label = [&](const char* text, int row) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        grid->addWidget(l, row, 0);
    };
    const auto choice = [&](const char* button, const char* shown, int row, QPushButton*& b, QLabel*& t) {
        t = new QLabel(this);
        t->setObjectName(QString::fromLatin1(shown));
        t->setMinimumWidth(220);
        t->setFrameShape(QFrame::StyledPanel);
        grid->addWidget(t, row, 1);
        b = new QPushButton(QStringLiteral("选择"), this);
        b->setObjectName(QString::fromLatin1(button));
        grid->addWidget(b, row, 2);
    };
    label("模型文件：", 0);
    choice("bsFile", "tfile", 0, bsFile, tfile);
    label("贴图文件：", 1);
    choice("bsImage", "timage", 1, bsImage, timage);
    label("贴图方式：", 2);
    cImageType = new QComboBox(this);
    cImageType->setObjectName(QStringLiteral("cImageType"));
    // Combo index 0 and 1 are passed as the confirm's mode, so their order must match
    // HomeMadeRecord::mode.
    cImageType->addItems({QStringLiteral("普通方式"), QStringLiteral("透明贴图方式")});
    cImageType->setCurrentIndex(0);
    grid->addWidget(cImageType, 2, 1);
    label("显示文件：", 3);
    choice("bsIcon", "tIcon", 3, bsIcon, tIcon);
    bscon = new QPushButton(QStringLiteral("确定"), this);
    bscon->setObjectName(QStringLiteral("bscon"));
    grid->addWidget(bscon, 4, 1);
    chCloth = new QListWidget(this);
    chCloth->setObjectName(QStringLiteral("chCloth"));
    chCloth->setToolTip(QStringLiteral("右键菜单。最多可同时展示5件服装"));
    chCloth->setViewMode(QListView::IconMode);
    chCloth->setIconSize(QSize(72, 108));
    chCloth->setMovement(QListView::Static);
    chCloth->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->addWidget(chCloth, 0, 3, 6, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(5, 1);
    popcloth = new QMenu(this);
    popcloth->setObjectName(QStringLiteral("popcloth"));
    const auto entry = [&](const char* name, const char* caption, void (HomeMadePanel::*handler)()) {
        QAction* a = popcloth->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
    };
    entry("N01", "增加", &HomeMadePanel::N01Click);
    entry("N02", "修改", &HomeMadePanel::N02Click);
    entry("N03", "删除", &HomeMadePanel::N03Click);
    connect(chCloth, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popcloth->popup(chCloth->viewport()->mapToGlobal(p)); });
    connect(bsFile, &QPushButton::clicked, this, &HomeMadePanel::bsFileClick);
    connect(bsImage, &QPushButton::clicked, this, &HomeMadePanel::bsImageClick);
    connect(bsIcon, &QPushButton::clicked, this, &HomeMadePanel::bsIconClick);
    connect(bscon, &QPushButton::clicked, this, &HomeMadePanel::bsconClick);
    // Choosing files and confirming stay disabled until a menu entry starts an add or a modify.
    setEditing(false);
    hide();
}

void HomeMadePanel::setEditing(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{bsFile, bsImage, bsIcon, cImageType, bscon}) w->setEnabled(on);
}

void HomeMadePanel::clearLabels() {
    tfile->clear();
    timage->clear();
    tIcon->clear();
}

void HomeMadePanel::refreshList() {
    chCloth->clear();
    for (int k : wardrobe_.thumbnails()) {
        const HomeMadeRecord& r = wardrobe_.record(k);
        // Items are added in thumbnail order, so a list row equals a thumbnail index; UserRole
        // also keeps the record index.
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(QImageReader(r.icon).read())), QFileInfo(r.model).completeBaseName());
        item->setData(Qt::UserRole, k);
        chCloth->addItem(item);
    }
}

void HomeMadePanel::N01Click() {
    setEditing(true);
    clearLabels();
    wardrobe_.startAdding();
}

void HomeMadePanel::N02Click() {
    // The current row is used as the thumbnail index, which holds because refreshList adds items
    // in thumbnail order.
    if (!wardrobe_.startModifying(chCloth->currentItem() ? chCloth->currentRow() : -1)) {
        Warn("请选择要修改的服装，谢谢.");
        return;
    }
    const HomeMadeRecord& r = wardrobe_.record(wardrobe_.editing());
    setEditing(true);
    tfile->setText(r.model);
    timage->setText(r.texture);
    tIcon->setText(r.icon);
    // The index is clamped to 0 because an empty record's mode is -1.
    cImageType->setCurrentIndex(std::max(0, r.mode));
}

void HomeMadePanel::N03Click() {
    // The mode is captured before the delete so it can be told whether the delete ended an edit.
    const bool editingBefore = wardrobe_.HomeMadeEditMode != 0;
    if (!wardrobe_.remove(chCloth->currentItem() ? chCloth->currentRow() : -1)) {
        Warn("请选择要删除的服装，谢谢.");
        return;
    }
    // Only an edit of the deleted record is ended by remove, so other edits keep their controls
    // and labels.
    if (editingBefore && wardrobe_.HomeMadeEditMode == 0) {
        setEditing(false);
        clearLabels();
    }
    refreshList();
}

void HomeMadePanel::bsFileClick() {
    const QString f = DialogService::instance().openFile(QStringLiteral("Open file"), {}, QStringLiteral("MZ文件 (*.mz)"));
    // A cancelled dialog or a missing file leaves the earlier choice in the label.
    if (!f.isEmpty() && QFileInfo::exists(f)) tfile->setText(f);
}

void HomeMadePanel::bsImageClick() {
    const QString f = DialogService::instance().openFile(QStringLiteral("Open picture"), {}, QString::fromLatin1(kPictureFilter));
    if (!f.isEmpty() && QFileInfo::exists(f)) timage->setText(f);
}

void HomeMadePanel::bsIconClick() {
    const QString f = DialogService::instance().openFile(QStringLiteral("Open picture"), {}, QString::fromLatin1(kPictureFilter));
    if (!f.isEmpty() && QFileInfo::exists(f)) tIcon->setText(f);
}

void HomeMadePanel::bsconClick() {
    const HomeMadeWardrobe::Result r = wardrobe_.confirm(tfile->text(), timage->text(), tIcon->text(), cImageType->currentIndex());
    // On Warned, LoadFailed or Idle the labels stay as they are, so the user can correct them and
    // confirm again.
    if (r != HomeMadeWardrobe::Result::Done) return;
    setEditing(false);
    clearLabels();
    refreshList();
}

}  // namespace mirra
