#pragma once
// Home-made garments: up to five garments of the user's own (a model container, a texture
// picture, a mapping mode and a display picture) worn by the mannequin in self mode, in the slots
// sCloth1…sCloth5 with the libraries Lib0…Lib4, listed as thumbnails in the panel `PnlChCloth`.
//
// Record k always belongs to slot sCloth(k + 1) and library Lib k; the thumbnails list the records
// in use in record order, so thumbnail i names record thumbnails()[i]. A confirm loads the model
// and the texture first and changes the record, the thumbnail and the slot only when both read.

#include "platform/Materials.h"
#include "scene/CharacterScene.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <array>

namespace mirra {

constexpr int kHomeMadeRecords = kHomeMadeSlots;

struct HomeMadeRecord {
    QString model, texture, icon;
    int mode = -1;  // 0 normal ("普通方式"), 1 transparent ("透明贴图方式"); -1 empty
    bool empty() const { return model.isEmpty(); }
};

class HomeMadeWardrobe {
public:
    explicit HomeMadeWardrobe(CharacterScene& scene);

    enum class Result { Done, Warned, LoadFailed, Idle };

    const HomeMadeRecord& record(int k) const { return records_.at(size_t(k)); }
    MaterialLibrary& lib(int k) { return libs_.at(size_t(k)); }
    // Record index of each thumbnail, in record order.
    const std::vector<int>& thumbnails() const { return thumbnails_; }

    int HomeMadeEditMode = 0;  // 0 idle, 1 adding, 2 modifying
    int editing() const { return editing_; }

    void ClearHomeMadeRecords();
    void startAdding();
    // Starts modifying the record of thumbnail t; false when there is no such thumbnail.
    bool startModifying(int thumbnail);
    // Deletes the record of thumbnail t: the slot hidden, the record emptied. False when none.
    bool remove(int thumbnail);
    // The confirm: warns (through the dialog service) about missing choices or a sixth garment,
    // then loads and dresses. On a load failure nothing changes and the edit goes on.
    Result confirm(const QString& model, const QString& texture, const QString& icon, int mode);

private:
    void rebuildThumbnails();
    CharacterScene& scene_;
    std::array<HomeMadeRecord, kHomeMadeRecords> records_;
    std::array<MaterialLibrary, kHomeMadeRecords> libs_;
    std::vector<int> thumbnails_;
    int editing_ = -1;
};

// The panel `PnlChCloth` ("服装选择").
class HomeMadePanel : public QFrame {
    Q_OBJECT
public:
    HomeMadePanel(HomeMadeWardrobe& wardrobe, QWidget* parent);

    QPushButton *bsFile = nullptr, *bsImage = nullptr, *bsIcon = nullptr, *bscon = nullptr;
    QLabel *tfile = nullptr, *timage = nullptr, *tIcon = nullptr;
    QComboBox* cImageType = nullptr;
    QListWidget* chCloth = nullptr;
    QMenu* popcloth = nullptr;

    void N01Click();
    void N02Click();
    void N03Click();
    void bsFileClick();
    void bsImageClick();
    void bsIconClick();
    void bsconClick();
    // Thumbnails again from the records (after any change).
    void refreshList();

private:
    void setEditing(bool on);
    void clearLabels();
    HomeMadeWardrobe& wardrobe_;
};

}  // namespace mirra
