#pragma once
// The catalog store and the tile sets of the right panel: builds and rebuilds the garment,
// hairstyle, accessory and body-model tiles from their catalogs.

#include "catalog/CatalogFiles.h"
#include "catalog/TileWidgets.h"

#include <QScrollArea>
#include <array>
#include <vector>

namespace mirra {

// The catalogue store: the record arrays of every catalog file.
struct TBody {
    std::vector<TCaculate> bodyKinds;
    std::vector<TModelClass> bodyModels;
    std::vector<TModelInstant> models;
    std::vector<THuman> persons;
    std::vector<TCloth> garments;
    std::vector<TCloth> diyGarments;
    std::vector<THead> heads;
    std::vector<THair> hairstyles;
    std::vector<TPeishi> accessories;
    std::vector<TPeishiType> accessoryKinds;

    // Reads the body kinds, parameter files, models, persons and accessory categories, in order.
    void ReadStore();
    int itemCount(int modelRow) const;
};

class CatalogPanel : public QObject {
    Q_OBJECT
public:
    CatalogPanel(TBody& store, CharacterScene& scene, Wardrobe& wardrobe, QScrollArea* sSelfCloth,
                 QScrollArea* sSelfPeishi, QScrollArea* sSelfHair);
    ~CatalogPanel() override;

    void BuildGarmentTiles();
    void BuildHairTiles();
    void BuildAccessoryTiles();
    void BuildModelTiles();
    // One more tile after the others, for an item installed while the program runs (its record is
    // added to the store; the next rebuild of the page lists what its catalog file lists).
    TFrameCloth* AddGarmentTile(TCloth record);
    TFrameHair* AddHairTile(THair record);
    TFramePeishi* AddAccessoryTile(TPeishi record);

    // Tab changes: page 0 garments, 1 accessories, 2 hairstyles (rebuilt from their folders).
    void sSelfChange(int page);
    // Right-panel tab change: both pages take off pant1…pant7; page 0 also runs sSelfChange.
    void PnlChChange(int page, int sSelfPage);

    const std::vector<TFrameCloth*>& garmentTiles() const { return garmentTiles_; }
    const std::vector<TFrameHair*>& hairTiles() const { return hairTiles_; }
    const std::vector<TFramePeishi*>& accessoryTiles() const { return accessoryTiles_; }
    std::vector<ModelTile>& modelTiles() { return modelTiles_; }

    // Garments counted per type (index 1…9) and per type and sex (sex 1, 2) by the last build.
    std::array<int, 10> countByType{};
    std::array<std::array<int, 3>, 10> countByTypeAndSex{};

    std::function<void(const QString&, bool)> showHintPicture;

    // Makes the widgets of the garment tiles within the page's view (and a row beyond each edge).
    void makeGarmentTilesInView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class T>
    void clearTiles(std::vector<T*>& tiles);

    TBody& store_;
    CharacterScene& scene_;
    Wardrobe& wardrobe_;
    QScrollArea* sSelfCloth_;
    QScrollArea* sSelfPeishi_;
    QScrollArea* sSelfHair_;
    std::vector<TFrameCloth*> garmentTiles_;
    std::vector<TFrameHair*> hairTiles_;
    std::vector<TFramePeishi*> accessoryTiles_;
    std::vector<ModelTile> modelTiles_;
};

}  // namespace mirra
