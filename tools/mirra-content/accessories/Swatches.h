#pragma once
// Texture atlases of the accessories: a 4 x 4 grid of swatches on a 512 x 512 picture, each
// painted with one material (metal, leather, straw, silk print, ...). Deterministic: the same
// seed paints the same picture.

#include "ItemMesh.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>

namespace mirra::accessorygen {

constexpr int kAtlasSize = 512;
constexpr int kCellSize = 128;

struct Cell {
    int col = 0, row = 0, span = 1;
    // Texture coordinates inside the cell, clear of its edges.
    UvRect uv() const;
    QRect px() const { return {col * kCellSize, row * kCellSize, span * kCellSize, span * kCellSize}; }
};

QImage BlankAtlas(QColor fill = QColor(128, 128, 128), bool alpha = false);

// Polished metal: bands of reflected light across v.
void PaintMetal(QImage& atlas, Cell cell, QColor base);
// Leather grain; `stitches` adds a stitched line along both edges (v near 0 and 1).
void PaintLeather(QImage& atlas, Cell cell, QColor base, uint32_t seed, bool stitches);
// Woven straw.
void PaintStraw(QImage& atlas, Cell cell, QColor base, uint32_t seed);
// Felt or wool cloth.
void PaintFelt(QImage& atlas, Cell cell, QColor base, uint32_t seed);
// Satin ribbon with lengthwise sheen (along u).
void PaintRibbon(QImage& atlas, Cell cell, QColor base);
// A printed silk: small flowers and dots on a ground colour.
void PaintSilkPrint(QImage& atlas, Cell cell, QColor ground, QColor print, QColor accent, uint32_t seed);
// Knitted rib, ribs running along v.
void PaintKnit(QImage& atlas, Cell cell, QColor base, uint32_t seed);
// Canvas weave.
void PaintCanvas(QImage& atlas, Cell cell, QColor base, uint32_t seed);
// Pearl lustre.
void PaintPearl(QImage& atlas, Cell cell);
// A cut stone: facets and sparkle.
void PaintGem(QImage& atlas, Cell cell, QColor base);
// Tortoiseshell acetate.
void PaintTortoise(QImage& atlas, Cell cell, uint32_t seed);
// Flat colour, optionally translucent (the atlas must have alpha).
void PaintFlat(QImage& atlas, Cell cell, QColor colour);
// Tinted lens: denser at the top, with a soft reflection.
void PaintLens(QImage& atlas, Cell cell, QColor tint, int alphaTop, int alphaBottom);
// A watch dial: face, hour marks and hands, centred in the cell.
void PaintDial(QImage& atlas, Cell cell);
// Shoe leather mapped round the foot: u along the foot, v round it (0.5 = the instep top);
// the sole band at both ends of v, laces over the instep when `laced`.
void PaintShoe(QImage& atlas, Cell cell, QColor leather, QColor sole, bool laced, uint32_t seed);

}  // namespace mirra::accessorygen
