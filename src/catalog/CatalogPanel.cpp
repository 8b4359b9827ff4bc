/*
 * Builds the catalog page's tile sets from the store's record arrays and keeps them in step with
 * the scroll areas. Garment tiles are split into two layers: plain per-index state in a deque, and
 * widget frames that are made lazily. Scrolling, showing or resizing the garment page calls
 * makeGarmentTilesInView. That function asks garmentWindow for the visible rows and builds widgets
 * only there. Rebuilding a garment page reuses the old frames in view before making new ones.
 * Hairstyle and accessory tiles are simpler: each rebuild deletes every tile and makes a fresh
 * widget per record.
 */
#include "catalog/CatalogPanel.h"

#include "platform/Paths.h"

#include <QEvent>
#include <QRandomGenerator>
#include <QScrollBar>

namespace mirra {

// Order matters: models are read after bodyModels, because the callback passed to ReadModels looks
// up item counts in bodyModels through itemCount.
void TBody::ReadStore() {
    bodyKinds = ReadBodyKinds();
    bodyModels = ReadBodyModels();
    models = ReadModels([this](int n) { return itemCount(n); });
    persons = ReadPersons();
    accessoryKinds = ReadAccessoryCategories();
}

// modelRow is 1-based, so row 1 reads bodyModels[0]. Zero, negative or too-large rows give 0
// instead of an out-of-range read.
int TBody::itemCount(int modelRow) const {
    return modelRow >= 1 && size_t(modelRow) <= bodyModels.size() ? bodyModels[size_t(modelRow - 1)].itemCount : 0;
}

CatalogPanel::CatalogPanel(TBody& store, CharacterScene& scene, Wardrobe& wardrobe, QScrollArea* sSelfCloth,
                           QScrollArea* sSelfPeishi, QScrollArea* sSelfHair)
    : store_(store), scene_(scene), wardrobe_(wardrobe), sSelfCloth_(sSelfCloth), sSelfPeishi_(sSelfPeishi), sSelfHair_(sSelfHair) {
    // Garment tiles get their widgets as they come into view.
    sSelfCloth_->viewport()->installEventFilter(this);
    // Scrolling moves the page's inner widget. The new scroll value brings other rows into view,
    // so their widgets are made then.
    connect(sSelfCloth_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeGarmentTilesInView(); });
}

bool CatalogPanel::eventFilter(QObject* watched, QEvent* event) {
    // Show and Resize change which rows the viewport covers. The event is still passed on
    // unchanged.
    if (watched == sSelfCloth_->viewport() && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        makeGarmentTilesInView();
    return QObject::eventFilter(watched, event);
}

// wardrobe_ holds pointers into garmentStates_, which dies with this panel, so that list is
// emptied first.
CatalogPanel::~CatalogPanel() {
    wardrobe_.garmentTiles.clear();
    // The frames show tiles this panel holds.
    if (garmentPage_)
        for (TFrameCloth* f : garmentFrames_) delete f;
}

// The size counts garment states, not frames: a tile exists as soon as its state does, even before
// its frame is made.
size_t GarmentTileList::size() const { return panel_.garmentStates_.size(); }

// Asking for a tile makes its frame if it has none yet, even through this const list.
TFrameCloth* GarmentTileList::operator[](size_t i) const { return panel_.garmentFrame(i); }

// Deletes every tile and empties the vector. It is used for the hair and accessory sets, which own
// their widgets directly.
template <class T>
void CatalogPanel::clearTiles(std::vector<T*>& tiles) {
    for (T* t : tiles) delete t;
    tiles.clear();
}

namespace {
// Where the tiles of one set go: four to a row, `step` apart, `margin` from the page's corner.
struct TileGrid {
    // Distance from one tile's corner to the next, across and down.
    QSize step;
    int margin;
    QSize tile;

    // Example with the garment grid: n = 5 is row 1, column 1, giving (95 + 15, 140 + 15) = (110,
    // 155).
    QPoint at(int n) const { return {(n % 4) * step.width() + margin, (n / 4) * step.height() + margin}; }
    // Sizes a page's inner widget to hold `count` tiles. It is at least as wide as four tiles, also
    // while the page has not been laid out yet (a page's first showing builds its tiles before its
    // viewport has its width).
    void fit(QScrollArea* area, int count) const {
        // Example with the garment grid: count = 9 gives 3 rows, a height of 2*140 + 120 + 2*15 =
        // 430 and a width of at least 3*95 + 80 + 30 = 395. Zero tiles give a height of 10.
        const int rows = (count + 3) / 4;
        const int width = std::max(area->viewport()->width(), 3 * step.width() + tile.width() + 2 * margin);
        area->widget()->resize(width, rows == 0 ? 10 : std::max(10, (rows - 1) * step.height() + tile.height() + 2 * margin));
    }
};
constexpr TileGrid kGarmentGrid{{95, 140}, 15, {80, 120}};
constexpr TileGrid kItemGrid{{90, 120}, 15, {75, 100}};  // hairstyles and accessories
}  // namespace

// Example: the page is scrolled by 300 with a viewport of 400, so top = 300 and bottom = 700. Then
// firstRow = (285 / 140) - 1 = 1 and lastRow = 685 / 140 + 1 = 5, giving indices [4, 24) clamped
// to the garment count.
std::pair<size_t, size_t> CatalogPanel::garmentWindow() const {
    // The inner widget's y is negative by the scroll offset, so its negation is the top of the
    // visible band in page coordinates.
    const int top = -sSelfCloth_->widget()->y();
    const int bottom = top + std::max(0, sSelfCloth_->viewport()->height());
    const int rowStep = kGarmentGrid.step.height();
    const int firstRow = std::max(0, (top - kGarmentGrid.margin) / rowStep - 1);
    const int lastRow = std::max(0, bottom - kGarmentGrid.margin) / rowStep + 1;
    const size_t count = garmentStates_.size();
    return {std::min(count, size_t(firstRow) * 4), std::min(count, size_t(lastRow + 1) * 4)};
}

TFrameCloth* CatalogPanel::garmentFrame(size_t i) {
    // at() throws on an index past the garment count; the reference lets a new frame be stored in
    // place.
    TFrameCloth*& frame = garmentFrames_.at(i);
    if (!frame) {
        frame = new TFrameCloth(garmentStates_[i], wardrobe_, sSelfCloth_->widget());
        frame->move(kGarmentGrid.at(int(i)));
        frame->showHintPicture = showHintPicture;
        // Records the parent so the destructor can tell whether the page, and with it its child
        // frames, still exists.
        garmentPage_ = sSelfCloth_->widget();
    }
    return frame;
}

void CatalogPanel::makeGarmentTilesInView() {
    // Only frames in the window get widgets; frames outside stay as they are.
    const auto [first, end] = garmentWindow();
    for (size_t i = first; i < end; ++i) garmentFrame(i)->makeWidgets();
}

void CatalogPanel::BuildGarmentTiles() {
    // The wardrobe's pointers go before the states they point at are cleared.
    wardrobe_.garmentTiles.clear();
    if (wardrobe_.mainColourTile) wardrobe_.mainColourTile = nullptr;
    countByType.fill(0);
    for (auto& row : countByTypeAndSex) row.fill(0);
    // The frames of the old page show the new tiles at their places; none is used before it is
    // bound to its new tile below.
    std::vector<TFrameCloth*> frames;
    // The old frames are held aside, still bound to states that are about to be cleared.
    frames.swap(garmentFrames_);
    garmentStates_.clear();
    for (const TCloth& rec : store_.garments) {
        // Being a deque, garmentStates_ keeps earlier elements in place as it grows, so the
        // pointers handed to the wardrobe stay valid.
        GarmentTile& tile = garmentStates_.emplace_back();
        SetUpGarmentTile(tile, rec, scene_);
        wardrobe_.garmentTiles.push_back(&tile);
        // Only types 1 to 9 and sexes 1 and 2 are counted; other values build a tile but leave the
        // counts alone.
        if (rec.clothType >= 1 && rec.clothType <= 9) {
            ++countByType[size_t(rec.clothType)];
            if (rec.sex == 1 || rec.sex == 2) ++countByTypeAndSex[size_t(rec.clothType)][size_t(rec.sex)];
        }
    }
    // Every new index starts without a frame.
    garmentFrames_.assign(garmentStates_.size(), nullptr);
    // Frames in the view keep their places; the others move to the places in view that have none.
    const auto [first, end] = garmentWindow();
    std::vector<TFrameCloth*> spare;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i]) continue;
        if (i >= first && i < end) {
            frames[i]->bind(garmentStates_[i]);
            frames[i]->showHintPicture = showHintPicture;
            garmentFrames_[i] = frames[i];
        } else {
            spare.push_back(frames[i]);
        }
    }
    for (size_t i = first; i < end && !spare.empty(); ++i) {
        if (garmentFrames_[i]) continue;
        TFrameCloth* frame = spare.back();
        spare.pop_back();
        frame->bind(garmentStates_[i]);
        frame->showHintPicture = showHintPicture;
        frame->move(kGarmentGrid.at(int(i)));
        garmentFrames_[i] = frame;
    }
    // Frames that found no place in view are deleted; tiles outside view get new frames when they
    // scroll in.
    for (TFrameCloth* f : spare) delete f;
    kGarmentGrid.fit(sSelfCloth_, int(garmentStates_.size()));
    makeGarmentTilesInView();
}

void CatalogPanel::BuildHairTiles() {
    clearTiles(hairTiles_);
    QWidget* parent = sSelfHair_->widget();
    int n = 0;
    for (const THair& rec : store_.hairstyles) {
        auto* tile = new TFrameHair(rec, wardrobe_, parent);
        // The name is n plus a random number, so two tiles can end up with the same name.
        tile->tile().name = QStringLiteral("Hair_%1").arg(n + int(QRandomGenerator::global()->bounded(9999999u)));
        tile->setObjectName(tile->tile().name);
        tile->move(kItemGrid.at(n));
        tile->show();
        hairTiles_.push_back(tile);
        ++n;
    }
    // Sizing happens after all tiles are placed, using the final count.
    kItemGrid.fit(sSelfHair_, n);
}

void CatalogPanel::BuildAccessoryTiles() {
    clearTiles(accessoryTiles_);
    QWidget* parent = sSelfPeishi_->widget();
    int n = 0;
    for (const TPeishi& rec : store_.accessories) {
        auto* tile = new TFramePeishi(rec, scene_, wardrobe_, parent);
        // This name is n followed directly by a random number, with no separator between them.
        tile->tile().name = QStringLiteral("Peishi_%1%2").arg(n).arg(QRandomGenerator::global()->bounded(1410065408u));
        tile->setObjectName(tile->tile().name);
        tile->move(kItemGrid.at(n));
        tile->show();
        accessoryTiles_.push_back(tile);
        ++n;
    }
    kItemGrid.fit(sSelfPeishi_, n);
}

TFrameCloth* CatalogPanel::AddGarmentTile(TCloth rec) {
    // The new index is one past the last tile's record index, or 0 on an empty page.
    rec.index = int(garmentStates_.empty() ? 0 : garmentStates_.back().record.index + 1);
    store_.garments.push_back(rec);
    // The store no longer matches the shared catalog, so the next page-0 change must copy the
    // catalog again, even if it is unchanged.
    garmentSource_.reset();
    GarmentTile& state = garmentStates_.emplace_back();
    SetUpGarmentTile(state, rec, scene_);
    garmentFrames_.push_back(nullptr);
    // n is the new tile's index. Example: with 12 tiles before, n = 12, placed at row 3, column 0:
    // (15, 435).
    const int n = int(garmentStates_.size()) - 1;
    TFrameCloth* tile = garmentFrame(size_t(n));
    // The frame's widgets are made at once, even when its place is outside the current view.
    tile->makeWidgets();
    tile->show();
    wardrobe_.garmentTiles.push_back(&state);
    if (rec.clothType >= 1 && rec.clothType <= 9) {
        ++countByType[size_t(rec.clothType)];
        if (rec.sex == 1 || rec.sex == 2) ++countByTypeAndSex[size_t(rec.clothType)][size_t(rec.sex)];
    }
    kGarmentGrid.fit(sSelfCloth_, n + 1);
    return tile;
}

TFrameHair* CatalogPanel::AddHairTile(THair rec) {
    store_.hairstyles.push_back(rec);
    auto* tile = new TFrameHair(rec, wardrobe_, sSelfHair_->widget());
    // n is read before the push, so it is the new tile's index and its grid place.
    const int n = int(hairTiles_.size());
    tile->tile().name = QStringLiteral("Hair_%1").arg(n + int(QRandomGenerator::global()->bounded(9999999u)));
    tile->setObjectName(tile->tile().name);
    tile->move(kItemGrid.at(n));
    tile->show();
    hairTiles_.push_back(tile);
    kItemGrid.fit(sSelfHair_, n + 1);
    return tile;
}

TFramePeishi* CatalogPanel::AddAccessoryTile(TPeishi rec) {
    store_.accessories.push_back(rec);
    auto* tile = new TFramePeishi(rec, scene_, wardrobe_, sSelfPeishi_->widget());
    const int n = int(accessoryTiles_.size());
    tile->tile().name = QStringLiteral("Peishi_%1%2").arg(n).arg(QRandomGenerator::global()->bounded(1410065408u));
    tile->setObjectName(tile->tile().name);
    tile->move(kItemGrid.at(n));
    tile->show();
    accessoryTiles_.push_back(tile);
    kItemGrid.fit(sSelfPeishi_, n + 1);
    return tile;
}

void CatalogPanel::BuildModelTiles() {
    modelTiles_.clear();
    // Reserving keeps the vector from reallocating while tiles are appended in the loop.
    modelTiles_.reserve(store_.models.size());
    int n = 0;
    for (const TModelInstant& m : store_.models) {
        modelTiles_.emplace_back();
        ModelTile& t = modelTiles_.back();
        t.model = m;
        // Names are n plus a random number; nothing here keeps them distinct.
        t.name = QStringLiteral("frame_%1").arg(n + int(QRandomGenerator::global()->bounded(100000u)));
        ++n;
    }
}

void CatalogPanel::sSelfChange(int page) {
    switch (page) {
        case 0: {
            // The catalog is rebuilt first, and the store copy is then taken from the shared
            // result.
            BuildGarmentCatalog();
            // An unchanged catalog is not copied into the store again.
            std::shared_ptr<const std::vector<TCloth>> garments = SharedGarmentCatalog();
            // Comparing pointers, not contents: a new shared vector is copied into the store, even
            // if it holds the same records.
            if (garments != garmentSource_) {
                store_.garments = *garments;
                garmentSource_ = std::move(garments);
            }
            BuildGarmentTiles();
            break;
        }
        // Accessories and hairstyles are reread and rebuilt on every visit, with no check for
        // changes.
        case 1:
            BuildAccessoryCatalog(store_.accessoryKinds);
            store_.accessories = ReadAccessoryCatalog();
            BuildAccessoryTiles();
            break;
        case 2:
            BuildHairCatalog();
            store_.hairstyles = ReadHairCatalog();
            BuildHairTiles();
            break;
        default:
            break;
    }
}

void CatalogPanel::PnlChChange(int page, int sSelfPage) {
    if (page == 0) sSelfChange(sSelfPage);
    // Pant slots 1 to 7 are hidden whichever page is chosen, after any rebuild of page 0.
    for (int t = 1; t <= 7; ++t) scene_.pant(t).setVisible(false);
}

}  // namespace mirra
