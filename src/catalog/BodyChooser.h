#pragma once
// The mannequin of self mode: `LoadMannequin` puts a chosen model (".mz") with its picture on the
// slot `sbody`, and the panel `PnlChBody` ("人模选择") picks the two files.

#include <QFrame>
#include <QString>

class QLineEdit;

namespace mirra {

class CharacterScene;

// Loads the model into `sbody` and shows it; with a picture, the main library `Lib` holds it as
// "Body_lib" + a random number and `sbody` wears it. A model that cannot be read changes nothing
// and returns false (`error` says why); a picture that cannot be read leaves the body untextured.
bool LoadMannequin(CharacterScene& scene, const QString& modelPath, const QString& picturePath,
                   QString* error = nullptr);

class BodyChooser : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 130;
    BodyChooser(CharacterScene& scene, QWidget* parent);

    // "选模特": shows or hides the panel along the bottom of the view.
    void toggle();
    // "确定".
    void LoadMannequin();
    // The shipped mannequin, when the boxes are empty and it exists.
    void offerShippedMannequin();

    QLineEdit* modelBox = nullptr;
    QLineEdit* pictureBox = nullptr;

private:
    CharacterScene& scene_;
};

}  // namespace mirra
