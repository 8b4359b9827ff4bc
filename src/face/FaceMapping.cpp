#include "face/FaceMapping.h"

#include "platform/Numbers.h"

#include <QImageReader>

namespace mirra {

void ProjectHeadOntoPicture(HeadModel& model, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const float cx = float(w) / 2, cy = float(h) / 2;
    const float S = FaceProjectionScale;
    for (size_t i = 0; i < model.HeadVertices.size(); ++i) {
        HeadVertex& v = model.HeadVertices[i];
        v.u = float(Round(v.x * S) + Round(cx)) / float(w);
        v.v = float(Round(v.y * S) + Round(cy)) / float(h);
        v.r = 0;
        v.g = float(i);
    }
}

bool ApplyFaceImage(HeadModel& model, HeadDisplay& display, const QString& path) {
    if (path.isEmpty()) return true;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return false;
    ProjectHeadOntoPicture(model, image.width(), image.height());
    display.GLMesh2.setTexture(image);
    display.BuildHeadMeshes();
    display.ShowHeadMesh();
    return true;
}

}  // namespace mirra
