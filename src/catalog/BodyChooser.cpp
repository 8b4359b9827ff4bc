/*
 * Loads the self-mode mannequin and provides the panel that picks it. The free LoadMannequin fills
 * the scene's sbody slot from a model container and can give it a texture under a fresh random
 * library name. BodyChooser collects both paths through file dialogs and offers the shipped
 * mannequin when it is opened with an empty model box. On confirm it passes the paths to the
 * loader and reports a failure in a warning dialog.
 */
#include "catalog/BodyChooser.h"

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "scene/CharacterScene.h"
#include "scene/SlotLoading.h"
#include "scene/Texture.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

namespace mirra {

bool LoadMannequin(CharacterScene& scene, const QString& modelPath, const QString& picturePath, QString* error) {
    std::string why;
    // Any result but Loaded returns here, before sbody is shown or textured.
    if (LoadSlotFromContainer(modelPath, scene.sbody(), LineRule::Head501, &why) != SlotLoad::Loaded) {
        if (error) *error = QString::fromStdString(why);
        return false;
    }
    scene.sbody().setVisible(true);
    // A blank or whitespace-only path skips texturing. The path is trimmed here because the panel
    // passes it untrimmed.
    if (!picturePath.trimmed().isEmpty()) {
        // The number is drawn from 0 to 999999999, giving a name such as "Body_lib42".
        const QString name = QStringLiteral("Body_lib%1").arg(QRandomGenerator::global()->bounded(1000000000));
        AttachTexture(scene.sbody(), scene.Lib(), name, picturePath.trimmed(), false);
    }
    return true;
}

BodyChooser::BodyChooser(CharacterScene& scene, QWidget* parent) : QFrame(parent), scene_(scene) {
    setObjectName(QStringLiteral("PnlChBody"));
    setWindowTitle(QStringLiteral("人模选择"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Row 0 holds the title across three columns. Rows 1 and 2 hold the model and picture boxes
    // with their browse buttons, column 3 holds confirm and clear, and column 1 takes the spare
    // width.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->addWidget(new QLabel(QStringLiteral("人模选择"), this), 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("模型文件："), this), 1, 0);
    modelBox = new QLineEdit(this);
    modelBox->setObjectName(QStringLiteral("edtModel"));
    grid->addWidget(modelBox, 1, 1);
    auto* chooseModel = new QPushButton(QStringLiteral("选择"), this);
    chooseModel->setObjectName(QStringLiteral("bModelFile"));
    grid->addWidget(chooseModel, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("贴图文件："), this), 2, 0);
    pictureBox = new QLineEdit(this);
    pictureBox->setObjectName(QStringLiteral("edtPicture"));
    grid->addWidget(pictureBox, 2, 1);
    auto* choosePicture = new QPushButton(QStringLiteral("选择"), this);
    choosePicture->setObjectName(QStringLiteral("bPictureFile"));
    grid->addWidget(choosePicture, 2, 2);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("bLoadMannequin"));
    auto* clear = new QPushButton(QStringLiteral("清除"), this);
    clear->setObjectName(QStringLiteral("bClearPicture"));
    grid->addWidget(ok, 1, 3);
    grid->addWidget(clear, 2, 3);
    grid->setColumnStretch(1, 1);
    setFixedHeight(kHeight);

    connect(chooseModel, &QPushButton::clicked, this, [this] {
        const QString f = DialogService::instance().openFile(QStringLiteral("OpFile"), QString(), QStringLiteral("MZ文件 (*.mz)"));
        if (!f.isEmpty()) modelBox->setText(f);
    });
    connect(choosePicture, &QPushButton::clicked, this, [this] {
        const QString f = DialogService::instance().openFile(
            QStringLiteral("opImg"), QString(),
            QStringLiteral("All (*.bmp *.jpg *.jpeg *.png *.tga);;Bitmaps (*.bmp);;Jpeg (*.jpg *.jpeg);;Tga (*.tga);;Png (*.png)"));
        if (!f.isEmpty()) pictureBox->setText(f);
    });
    connect(ok, &QPushButton::clicked, this, &BodyChooser::LoadMannequin);
    // Clearing removes the body's material at once without reloading the model.
    connect(clear, &QPushButton::clicked, this, [this] {
        pictureBox->clear();
        scene_.sbody().setMaterial(nullptr, QString());
    });
    // Starts hidden; toggle shows and places it.
    hide();
}

void BodyChooser::offerShippedMannequin() {
    // Only the model box is checked, so a path already entered is never replaced. A missing
    // shipped model leaves both boxes unchanged.
    if (!modelBox->text().isEmpty()) return;
    const QString model = ResolvePath(QStringLiteral("model\\mannequin\\mannequin.mz"));
    if (!QFileInfo::exists(model)) return;
    modelBox->setText(model);
    const QString picture = ResolvePath(QStringLiteral("model\\mannequin\\mannequin.jpg"));
    // Without the shipped picture, the picture box keeps its current text.
    if (QFileInfo::exists(picture)) pictureBox->setText(picture);
}

void BodyChooser::toggle() {
    setVisible(!isVisible());
    // The steps below run only when the panel is being shown.
    if (!isVisible()) return;
    offerShippedMannequin();
    // Docks along the parent's bottom edge with a 2-pixel margin, at most 1239 wide: a 1024 by 768
    // view gives (2, 638, 1020, 130).
    if (QWidget* view = parentWidget()) setGeometry(2, view->height() - kHeight, std::min(1239, view->width() - 4), kHeight);
    raise();
}

void BodyChooser::LoadMannequin() {
    const QString model = modelBox->text().trimmed();
    if (model.isEmpty()) {
        DialogService::instance().message(QStringLiteral("提示"), QStringLiteral("请选择模型文件."), MessageIcon::Warning);
        return;
    }
    QString why;
    // The call is qualified because this member hides the free loader of the same name. The
    // picture text is passed untrimmed and the loader trims it.
    if (!mirra::LoadMannequin(scene_, model, pictureBox->text(), &why))
        DialogService::instance().message(QStringLiteral("提示"),
                                          QStringLiteral("无法读取模型文件：") +
                                              QDir::toNativeSeparators(QFileInfo(model).absoluteFilePath()) +
                                              QStringLiteral("\n") + why,
                                          MessageIcon::Warning);
}

}  // namespace mirra
