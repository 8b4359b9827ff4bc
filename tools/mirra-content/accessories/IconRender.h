#pragma once
// Catalog icons: a small software renderer drawing item meshes (textured, lit from the upper
// left, alpha-blended batches after the opaque ones, in triangle order) into a picture. Needs no
// display and gives the same picture on every run.

#include "ItemMesh.h"

#include <QColor>
#include <QImage>

#include <vector>

namespace mirra::accessorygen {

struct IconBatch {
    const ItemMesh* mesh = nullptr;
    QImage texture;  // null: `colour`
    QColor colour{200, 200, 200};
    bool blended = false;
    double specular = 0.25, shininess = 24;
    bool frame = true;  // counts when framing the view
};

struct IconView {
    Vec3d direction{0.45, 0.25, 1.0};  // from the subject towards the camera
    Vec3d up{0, 1, 0};
    double fovY = 24;
    double margin = 1.12;  // frame the subject's bounding sphere this much larger
};

// Picture of the batches, `width` x `height`, on a soft light background.
QImage RenderIcon(const std::vector<IconBatch>& batches, const IconView& view, int width, int height);

}  // namespace mirra::accessorygen
