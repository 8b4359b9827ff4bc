/*
 * Switches what is drawn behind the person between a 2D picture sprite, a 3D set and the viewer's
 * colour, and keeps the mode flags b1, b2 and b3 in step with what is visible. All window work
 * goes through Host callbacks: the progress gauge, the viewer colour, fitting the sprite and
 * capturing the try-on views. Each callback is skipped when it is empty. V2ImageSelect and
 * V3ImageSelect show one background each and report a failure through DialogService. b1MouseUp
 * acts on the state a box had before the click.
 */
#include "stage/BackgroundStage.h"

#include "platform/DialogService.h"
#include "scene/CharacterScene.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace mirra {

BackgroundStage::BackgroundStage(CharacterScene& scene, Backgrounds& backgrounds, Host host)
    : scene_(scene), backgrounds_(backgrounds), host_(std::move(host)) {}

void BackgroundStage::gauge(int value) const {
    if (host_.gauge) host_.gauge(value);
}

void BackgroundStage::setViewerColour(const QColor& c) {
    viewerColour_ = c;
    if (host_.viewerColour) host_.viewerColour(c);
}

void BackgroundStage::showBack(bool visible) {
    HudSprite& back = scene_.Back();
    // The sprite is drawn only when its library holds a material of its name. visible=false always
    // hides it.
    const bool readable = back.materialLibrary() && back.materialLibrary()->find(back.materialName());
    back.setVisible(visible && readable);
}

void BackgroundStage::showSet(bool visible) {
    scene_.Back3D().setVisible(visible);
    // The transparent layer follows the set only when the loaded set has two layers.
    scene_.Back3D_T().setVisible(visible && backgrounds_.loadedTwoLayer());
}

bool BackgroundStage::V2ImageSelect(int index) {
    if (index < 0 || index >= backgrounds_.BackList2D.size()) return false;
    const QString material = Backgrounds::materialName(index);
    gauge(0);
    // With no usable material, the message gives the first reason that applies: a missing file,
    // the image reader's error, or a picture that decodes but does not serve as a texture. Nothing
    // else changes on this path.
    if (!backgrounds_.BackLib.find(material)) {
        gauge(-1);
        const QString path = backgrounds_.BackList2D[index];
        QImageReader reader(path);
        const QString why = !QFileInfo(path).isFile() ? QStringLiteral("no such file")
                            : reader.read().isNull() ? reader.errorString()
                                                     : QStringLiteral("not usable as a texture");
        DialogService::instance().message(QStringLiteral("提示"),
                                          QString::fromUtf8(kPictureUnreadable) +
                                              QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) +
                                              QStringLiteral("\n") + why,
                                          MessageIcon::Warning);
        return false;
    }
    // Picture mode replaces colour mode, because b1 and b2 form one radio group.
    b2 = true;
    b1 = false;
    if (host_.fitBack) host_.fitBack();
    gauge(30);
    scene_.Back().setMaterial(&backgrounds_.BackLib, material);
    gauge(60);
    showBack(true);
    gauge(90);
    gauge(-1);
    if (host_.captureBodyViews) host_.captureBodyViews();
    return true;
}

bool BackgroundStage::V3ImageSelect(int index) {
    gauge(0);
    gauge(20);
    QString error;
    if (!backgrounds_.LoadSet(index, scene_.Back3D(), scene_.Back3D_T(), &error)) {
        gauge(-1);
        DialogService::instance().message(QStringLiteral("提示"), QString::fromUtf8(kSetUnreadable) + error, MessageIcon::Warning);
        return false;
    }
    b3 = true;
    gauge(60);
    const QString material = Backgrounds::materialName(index);
    scene_.Back3D().setMaterial(&backgrounds_.BackLib3D, material);
    scene_.Back3D().setVisible(true);
    gauge(80);
    // A two-layer set also hides the 2D sprite. A one-layer set leaves the sprite as it was and
    // hides any layer left from an earlier two-layer set.
    if (backgrounds_.loadedTwoLayer()) {
        scene_.Back3D_T().setMaterial(&backgrounds_.BackLib3D_T, material);
        scene_.Back3D_T().setVisible(true);
        scene_.Back().setVisible(false);
    } else {
        scene_.Back3D_T().setVisible(false);
    }
    gauge(90);
    gauge(-1);
    if (host_.captureBodyViews) host_.captureBodyViews();
    return true;
}

void BackgroundStage::b1MouseUp(int box) {
    switch (box) {
    case 1:
        if (!b1) {
            setViewerColour(colour);
            colourEnabled = true;
            scene_.Back().setVisible(false);
            showSet(false);
            b1 = true;
            b2 = false;
        } else {
            setViewerColour(Qt::black);
            colourEnabled = false;
        }
        break;
    case 2:
        if (!b2) {
            // The picture shows only if it is readable. The set hides and the viewer turns black.
            showBack(true);
            showSet(false);
            setViewerColour(Qt::black);
            b2 = true;
            b1 = false;
        } else {
            scene_.Back().setVisible(false);
        }
        break;
    case 3:
        if (!b3) {
            showSet(true);
            scene_.Back().setVisible(false);
            setViewerColour(Qt::black);
        } else {
            showSet(false);
        }
        // b3 is a plain check box that flips on every click. Starting from false, one click shows
        // the set and sets b3 true, and the next click hides the set again.
        b3 = !b3;
        break;
    default:
        break;
    }
}

void BackgroundStage::bColorChangeColor(const QColor& c) {
    colour = c;
    setViewerColour(c);
    // The try-on views are captured again, so they carry the new colour.
    if (host_.captureBodyViews) host_.captureBodyViews();
}

}  // namespace mirra
