#pragma once
// The page "灯光调整": per light a switch, a type, a position, three colours and a brightness,
// each acting on SceneLights at once. One row per light.

#include "stage/Lights.h"

#include <QColor>
#include <QToolButton>
#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QSlider;

namespace mirra {

// A colour button: a click opens the full colour dialog (through the dialog service); its
// drop-down holds the automatic colour and a small palette.
class LightColourButton : public QToolButton {
    Q_OBJECT
public:
    LightColourButton(const QString& caption, const QColor& automatic, QWidget* parent = nullptr);

    QColor colour() const { return colour_; }
    // Emits colourChanged when the colour differs from the current one.
    void setColour(const QColor& colour);
    // Opens the colour dialog; a cancelled dialog changes nothing.
    void chooseColour();

signals:
    void colourChanged(const QColor& colour);

private:
    void paintSwatch();

    QString caption_;
    QColor automatic_;
    QColor colour_;
};

class LightPage : public QWidget {
    Q_OBJECT
public:
    explicit LightPage(SceneLights& lights, QWidget* parent = nullptr);

    // Drop-down items in this order; the index is what cbType<n>Change maps.
    static constexpr int kItemSpot = 0, kItemParallel = 1, kItemOmni = 2;
    // Combo item showing a style.
    static int itemForStyle(LightStyle style);

    struct Controls {
        QCheckBox* cbl = nullptr;
        QComboBox* cbType = nullptr;
        QSlider* bx = nullptr;
        QSlider* by = nullptr;
        QSlider* bz = nullptr;
        QLabel* bxl = nullptr;
        QLabel* byl = nullptr;
        QLabel* bzl = nullptr;
        LightColourButton* ca = nullptr;  // ambient
        LightColourButton* cb = nullptr;  // specular
        LightColourButton* cc = nullptr;  // diffuse
        QSlider* l = nullptr;             // "明暗度": constant attenuation × 10
        QLabel* ll = nullptr;
    };
    const Controls& controls(int n) const { return controls_.at(size_t(n - 1)); }

    // The handlers of light n; each reads its control's current state.
    void cblMouseUp(int n);
    void cbTypeChange(int n);
    void bxChange(int n) { positionChange(n, 0); }
    void byChange(int n) { positionChange(n, 1); }
    void bzChange(int n) { positionChange(n, 2); }
    void caChangeColor(int n);
    void cbChangeColor(int n);
    void ccChangeColor(int n);
    void lChange(int n);

    void cbl1MouseUp() { cblMouseUp(1); }
    void cbl2MouseUp() { cblMouseUp(2); }
    void cbl3MouseUp() { cblMouseUp(3); }
    void cbType1Change() { cbTypeChange(1); }
    void cbType2Change() { cbTypeChange(2); }
    void cbType3Change() { cbTypeChange(3); }
    void bx1Change() { bxChange(1); }
    void bx2Change() { bxChange(2); }
    void bx3Change() { bxChange(3); }
    void by1Change() { byChange(1); }
    void by2Change() { byChange(2); }
    void by3Change() { byChange(3); }
    void bz1Change() { bzChange(1); }
    void bz2Change() { bzChange(2); }
    void bz3Change() { bzChange(3); }
    void ca1ChangeColor() { caChangeColor(1); }
    void ca2ChangeColor() { caChangeColor(2); }
    void ca3ChangeColor() { caChangeColor(3); }
    void cb1ChangeColor() { cbChangeColor(1); }
    void cb2ChangeColor() { cbChangeColor(2); }
    void cb3ChangeColor() { cbChangeColor(3); }
    void cc1ChangeColor() { ccChangeColor(1); }
    void cc2ChangeColor() { ccChangeColor(2); }
    void cc3ChangeColor() { ccChangeColor(3); }
    void l1Change() { lChange(1); }
    void l2Change() { lChange(2); }
    void l3Change() { lChange(3); }

private:
    void positionChange(int n, int axis);
    void buildRow(int n, QGridLayout* grid);

    SceneLights& lights_;
    std::array<Controls, SceneLights::kCount> controls_;
};

// A colour button's colour as RGBA floats for a light.
osg::Vec4 LightColour(const QColor& colour);

}  // namespace mirra
