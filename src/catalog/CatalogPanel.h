#pragma once
// The catalog store and the tile sets of the right panel: builds and rebuilds the garment,
// hairstyle, accessory and body-model tiles from their catalogs.

#include "catalog/CatalogFiles.h"
#include "catalog/TileWidgets.h"

#include <QPointer>
#include <QScrollArea>
#include <array>
#include <deque>
#include <iterator>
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

class CatalogPanel;

// The garment tiles of the page, one per garment, by index. A tile's frame is made when it is
// first asked for; the page asks for those that come into view.
class GarmentTileList {
public:
    explicit GarmentTileList(CatalogPanel& panel) : panel_(panel) {}
    GarmentTileList(const GarmentTileList&) = delete;
    GarmentTileList& operator=(const GarmentTileList&) = delete;

    size_t size() const;
    bool empty() const { return size() == 0; }
    TFrameCloth* operator[](size_t i) const;
    TFrameCloth* front() const { return (*this)[0]; }
    TFrameCloth* back() const { return (*this)[size() - 1]; }

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TFrameCloth*;
        using difference_type = std::ptrdiff_t;
        using pointer = TFrameCloth* const*;
        using reference = TFrameCloth*;
        const_iterator(const GarmentTileList* list, size_t i) : list_(list), i_(i) {}
        TFrameCloth* operator*() const { return (*list_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

    private:
        const GarmentTileList* list_;
        size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    CatalogPanel& panel_;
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

    // Every garment's tile; asking for one outside the view makes its frame (hidden, no widgets).
    const GarmentTileList& garmentTiles() const { return garmentList_; }
    const std::vector<TFrameHair*>& hairTiles() const { return hairTiles_; }
    const std::vector<TFramePeishi*>& accessoryTiles() const { return accessoryTiles_; }
    std::vector<ModelTile>& modelTiles() { return modelTiles_; }

    // Garments counted per type (index 1…9) and per type and sex (sex 1, 2) by the last build.
    std::array<int, 10> countByType{};
    std::array<std::array<int, 3>, 10> countByTypeAndSex{};

    std::function<void(const QString&, bool)> showHintPicture;

    // Makes the frames and widgets of the garment tiles within the page's view (and a row beyond
    // each edge).
    void makeGarmentTilesInView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GarmentTileList;
    template <class T>
    void clearTiles(std::vector<T*>& tiles);
    TFrameCloth* garmentFrame(size_t i);
    // Indices of the garment tiles in or near the page's view: [first, end).
    std::pair<size_t, size_t> garmentWindow() const;

    TBody& store_;
    CharacterScene& scene_;
    Wardrobe& wardrobe_;
    QScrollArea* sSelfCloth_;
    QScrollArea* sSelfPeishi_;
    QScrollArea* sSelfHair_;
    std::shared_ptr<const std::vector<TCloth>> garmentSource_;  // what store_.garments was copied from
    std::deque<GarmentTile> garmentStates_;    // by index
    std::vector<TFrameCloth*> garmentFrames_;  // by index; null until asked for
    QPointer<QWidget> garmentPage_;            // the frames' parent
    GarmentTileList garmentList_{*this};
    std::vector<TFrameHair*> hairTiles_;
    std::vector<TFramePeishi*> accessoryTiles_;
    std::vector<ModelTile> modelTiles_;
};

}  // namespace mirra
