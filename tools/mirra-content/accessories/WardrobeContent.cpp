/*
 * Writes generated content into the program folder. Each hairstyle and accessory gets a built
 * mesh, a painted texture, a model container and an icon. The container holds the mesh as OBJ text
 * in the stored frame, passed through ScramblePayload and then packed. WritePersons rebuilds
 * humans.ini from ShippedPersons and the standard body models and saves the placeholder face
 * picture.
 */
#include "WardrobeContent.h"

#include "Figure.h"
#include "Frames.h"
#include "Hair.h"
#include "IconRender.h"
#include "ItemCatalog.h"
#include "ItemMesh.h"
#include "Pictures.h"

#include "BodyContent.h"
#include "body/StandardFrame.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "scene/CharacterScene.h"
#include "scene/Container.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <stdexcept>

namespace mirra::accessorygen {

namespace {

QString Resolve(const QString& folder, const QString& relative) { return ResolvePathIn(folder, relative); }

void WriteContainer(const ItemMesh& mesh, const osg::Matrixd& toStored, const QString& path) {
    std::string obj = ObjText(mesh, toStored);
    ScramblePayload(obj, LineRule::Head501);
    WriteFileBytes(path.toStdString(), PackContainerBytes(obj));
}

}  // namespace

// Each record gives number, name, sex, head, hair, weight and model row. Person 1, for example, is
// sex 2 with head "0", hair "bob", 55 kg and model row 2. The list is built once.
const std::vector<ShippedPerson>& ShippedPersons() {
    // Person 1 is the standard female the start-up dresses; person 2 is the standard male. The
    // others stand on the plump and slim models.
    static const std::vector<ShippedPerson> persons = {
        {1, "standard", 2, "0", "bob", 55, 2},         {2, "default", 1, "3", "sidepart", 72, 1},
        {3, "丽娜", 2, "1", "longwave", 68, 5}, {4, "浩然", 1, "4", "crop", 64, 4},
        {5, "晓雪", 2, "2", "chignon", 50, 6}};
    return persons;
}

// Only triangles whose three vertices all lie above napeY − below are kept, so triangles crossing
// the cut are dropped. The map gives each shared vertex a single copy with zero UV, and the
// normals are then recomputed.
ItemMesh FigureBust(const Figure& figure, double below) {
    const auto& m = figure.mesh();
    const double cut = figure.anchors().napeY - below;
    ItemMesh out;
    out.beginObject("bust");
    std::vector<int> map(m.positions.size(), -1);
    for (const auto& t : m.triangles) {
        bool keep = true;
        for (int v : t.v) keep = keep && m.positions[static_cast<size_t>(v)].y() > cut;
        if (!keep) continue;
        int idx[3];
        for (int k = 0; k < 3; ++k) {
            int& slot = map[static_cast<size_t>(t.v[k])];
            if (slot < 0) slot = out.vertex(m.positions[static_cast<size_t>(t.v[k])], {0, 0});
            idx[k] = slot;
        }
        out.triangle(idx[0], idx[1], idx[2]);
    }
    out.smoothNormals();
    return out;
}

void WriteHairstyles(const QString& folder) {
    const osg::Matrixd toStored = BodyFrameToHairStored();
    for (const HairStyle& style : HairStyles()) {
        const QString dir =
            style.sex == 2 ? QStringLiteral("hair\\female\\") : QStringLiteral("hair\\male\\");
        const QString name = QString::fromLatin1(style.name);
        const ItemMesh mesh = BuildHair(style);
        const QImage texture = PaintHairTexture(style);
        const QString model = Resolve(folder, dir + name + QStringLiteral(".mz"));
        SaveTga(texture, Resolve(folder, dir + name + QStringLiteral("_tietu.tga")));
        WriteContainer(mesh, toStored, model);
        const ItemMesh bust = FigureBust(StandardFigure(style.sex), 2);
        const QColor skin = style.sex == 1 ? QColor(222, 178, 148) : QColor(234, 196, 172);
        IconView view;
        // The view is mostly from +z, turned towards +x and slightly from above.
        view.direction = Vec3d(0.55, 0.12, 1.0);
        view.margin = 1.02;
        // Framed on the head: long hair may run out of the picture.
        const QImage icon = RenderIcon(
            {{&bust, {}, skin, false, 0.08, 16, true}, {&mesh, texture, {}, true, 0.18, 20, false}}, view,
            142, 192);
        SavePng(icon, Resolve(folder, dir + name + QStringLiteral(".png")));
    }
}

QString AccessoryFolder(const AccessoryItem& item) {
    // The category indexes the name table directly. Sex 2 goes under female and any other value
    // under male.
    return QStringLiteral("Peishi\\") +
           QString::fromLatin1(kAccessoryCategoryNames[static_cast<size_t>(item.category)]) +
           (item.sex == 2 ? QStringLiteral("\\female\\") : QStringLiteral("\\male\\"));
}

void WriteAccessories(const QString& folder) {
    for (const AccessoryItem& item : AccessoryItems()) {
        const QString base = AccessoryFolder(item) + QString::fromLatin1(item.name);
        const ItemMesh mesh = BuildAccessory(item);
        const QImage texture = PaintAccessoryTexture(item);
        // Items with alpha keep it in a TGA texture, while the others are saved as JPEG.
        if (item.alpha)
            SaveTga(texture, Resolve(folder, base + QStringLiteral("_tietu.tga")));
        else
            SaveJpeg(texture, Resolve(folder, base + QStringLiteral("_tietu.jpg")));
        WriteContainer(mesh, BodyFrameToAccessoryStored(item.category),
                       Resolve(folder, base + QStringLiteral(".mz")));
        const ItemMesh shown = IconMeshOf(item, mesh);
        SavePng(RenderIcon({{&shown, texture, {}, item.alpha, 0.35, 30, true}}, IconViewOf(item), 142, 192),
                Resolve(folder, base + QStringLiteral(".png")));
    }
}

void WritePersons(const QString& folder) {
    IniFile ini(Resolve(folder, QStringLiteral("model\\ini\\humans.ini")));
    ini.beginBatch();
    // Every existing section is erased first, so the file holds only the shipped persons, the
    // count section and whatever the batch writes.
    for (const QString& section : ini.sections()) ini.eraseSection(section);
    ini.writeInteger(QStringLiteral("count"), QStringLiteral("count"), static_cast<int>(ShippedPersons().size()));
    ini.writeString(QStringLiteral("count"), QStringLiteral("default"), QStringLiteral("standard"));
    const auto& params = bodygen::BodyParameters();
    for (const ShippedPerson& p : ShippedPersons()) {
        const QString s = QStringLiteral("human%1").arg(p.number);
        ini.writeString(s, QStringLiteral("name"), QString::fromUtf8(p.name));
        ini.writeInteger(s, QStringLiteral("sex"), p.sex);
        ini.writeString(s, QStringLiteral("headinfo"), QString::fromLatin1(p.head));
        ini.writeString(s, QStringLiteral("hairinfo"), QString::fromLatin1(p.hair));
        // The model must match both row and sex, otherwise the write stops with an exception.
        const bodygen::StandardModel* model = nullptr;
        for (const auto& m : bodygen::StandardModels())
            if (m.row == p.model && m.sex == p.sex) model = &m;
        if (!model) throw std::runtime_error("no standard model " + std::to_string(p.model) + " of sex " + std::to_string(p.sex));
        ini.writeString(s, QStringLiteral("bodyinfo"), bodygen::TexturePath(*model));
        ini.writeInteger(s, QStringLiteral("high"), kStandardStature / 10);
        ini.writeInteger(s, QStringLiteral("height"), p.weight);
        ini.writeInteger(s, QStringLiteral("type"), model->row);
        const bodygen::BodyPlan plan = bodygen::StandardBodyPlan(p.sex, model->bodyType);
        ini.writeInteger(s, QStringLiteral("ItemsCount"), static_cast<int>(params.size()));
        // The parameter keys are numbered from item1.
        for (size_t k = 0; k < params.size(); ++k)
            ini.writeString(s, QStringLiteral("item%1").arg(k + 1),
                            FormatReal(bodygen::ParameterValue(plan, static_cast<int>(k))));
    }
    ini.endBatch();
    SavePng(NoFacePicture(), Resolve(folder, QStringLiteral("model\\pic\\noface.png")));
}

QImage NoFacePicture() {
    // A neutral head-and-shoulders silhouette, the proportions of the head pictures.
    const int w = 233, h = 283;
    // The gradient covers the whole opaque picture. The head is drawn last so that it overlaps the
    // neck.
    QImage img(w, h, QImage::Format_RGB32);
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor(236, 237, 240));
    bg.setColorAt(1, QColor(214, 216, 221));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(img.rect(), bg);
    const QColor figure(160, 164, 172);
    p.setPen(Qt::NoPen);
    p.setBrush(figure);
    QPainterPath body;
    body.moveTo(w * 0.06, h);
    body.cubicTo(w * 0.08, h * 0.80, w * 0.22, h * 0.72, w * 0.40, h * 0.69);
    body.lineTo(w * 0.60, h * 0.69);
    body.cubicTo(w * 0.78, h * 0.72, w * 0.92, h * 0.80, w * 0.94, h);
    body.closeSubpath();
    p.drawPath(body);
    p.drawRoundedRect(QRectF(w * 0.42, h * 0.55, w * 0.16, h * 0.16), w * 0.05, w * 0.05);  // neck
    p.drawEllipse(QRectF(w * 0.30, h * 0.16, w * 0.40, h * 0.44));                            // head
    p.end();
    return img;
}

}  // namespace mirra::accessorygen
