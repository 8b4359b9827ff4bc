/*
 * Builds the light-adjustment page: one grid row per light of SceneLights, each with a switch, a
 * style drop-down, three position sliders with value labels, three colour buttons and a brightness
 * slider. Each row takes its start values from SceneLights::settings. Each control's change signal
 * calls a per-light handler, which reads the control's current state and passes it to the matching
 * SceneLights setter, where it is applied at once. LightColourButton is the control for the three
 * colours; it emits colourChanged only when the new colour differs from the one it holds.
 */
#include "stage/LightPage.h"

#include "platform/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace mirra {

// Forwards the colour's 0…255 channels to the byte overload, so a button colour of (255, 128, 0)
// becomes (1, about 0.502, 0, 1).
osg::Vec4 LightColour(const QColor& colour) { return LightColour(colour.red(), colour.green(), colour.blue()); }

namespace {

// Inverse of LightColour, used for a button's start colour: each channel is scaled to 0…255,
// rounded and clamped. So 0.5 gives lround(127.5) = 128, and values above 1 or below 0 stop at 255
// or 0. Alpha is dropped.
QColor ToQColor(const osg::Vec4& c) {
    const auto byte = [](float v) { return std::clamp(int(std::lround(v * 255.0f)), 0, 255); };
    return QColor(byte(c.r()), byte(c.g()), byte(c.b()));
}

// The palette of the drop-down, after the automatic colour.
const QRgb kPalette[] = {0xffffff, 0xc0c0c0, 0x808080, 0x000000, 0xff0000, 0xffa040, 0xffff00, 0xfff0c8,
                         0x00ff00, 0x00ffff, 0x0000ff, 0xa0c0ff, 0xff00ff, 0x800000, 0x008000, 0x000080};

// A filled square with a dark grey one-pixel frame; the frame ends at w-1, h-1 so it stays inside
// the pixmap.
QIcon Swatch(const QColor& colour, int w = 14, int h = 14) {
    QPixmap pm(w, h);
    pm.fill(colour);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    p.drawRect(0, 0, w - 1, h - 1);
    return QIcon(pm);
}

}  // namespace

LightColourButton::LightColourButton(const QString& caption, const QColor& automatic, QWidget* parent)
    : QToolButton(parent), caption_(caption), automatic_(automatic), colour_(automatic) {
    setToolTip(caption);
    // With MenuButtonPopup the main part emits clicked, which opens the colour dialog, and only
    // the arrow opens the menu.
    setPopupMode(QToolButton::MenuButtonPopup);
    setIconSize(QSize(22, 14));
    auto* menu = new QMenu(this);
    menu->addAction(Swatch(automatic_), QStringLiteral("自动"), this, [this] { setColour(automatic_); });
    menu->addSeparator();
    for (QRgb rgb : kPalette) {
        const QColor c = QColor::fromRgb(rgb);
        // Each palette entry is captioned by its hex name and captures its own colour; the
        // automatic entry above restores the colour given at construction.
        menu->addAction(Swatch(c), c.name(), this, [this, c] { setColour(c); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("其他颜色..."), this, &LightColourButton::chooseColour);
    setMenu(menu);
    connect(this, &QToolButton::clicked, this, &LightColourButton::chooseColour);
    paintSwatch();
}

void LightColourButton::setColour(const QColor& colour) {
    // Invalid colours are ignored. A colour with the same RGB as the current one, alpha aside,
    // emits nothing, so no handler reapplies an unchanged light.
    if (!colour.isValid() || colour.rgb() == colour_.rgb()) return;
    colour_ = colour.toRgb();
    paintSwatch();
    emit colourChanged(colour_);
}

void LightColourButton::chooseColour() {
    const QColor picked = DialogService::instance().chooseColor(caption_, colour_);
    if (picked.isValid()) setColour(picked);
}

void LightColourButton::paintSwatch() { setIcon(Swatch(colour_, 22, 14)); }

// The return after the switch covers a value outside the three listed styles.
int LightPage::itemForStyle(LightStyle style) {
    switch (style) {
        case LightStyle::Spot: return kItemSpot;
        case LightStyle::Parallel: return kItemParallel;
        case LightStyle::Omni: return kItemOmni;
    }
    return kItemOmni;
}

LightPage::LightPage(SceneLights& lights, QWidget* parent) : QWidget(parent), lights_(lights) {
    setObjectName(QStringLiteral("LightPage"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(10);
    // Light numbers are 1-based; the grid row and the controls_ index are n-1.
    for (int n = 1; n <= SceneLights::kCount; ++n) buildRow(n, grid);
    // The empty row after the last light and the empty column after the last control take the
    // spare space, keeping the controls packed at the top left.
    grid->setRowStretch(SceneLights::kCount, 1);
    grid->setColumnStretch(grid->columnCount(), 1);
}

void LightPage::buildRow(int n, QGridLayout* grid) {
    const LightSettings& s = lights_.settings(n);
    Controls& c = controls_[size_t(n - 1)];
    const int row = n - 1;
    const QString num = QString::number(n);
    auto named = [&](QWidget* w, const char* base) {
        w->setObjectName(QString::fromLatin1(base) + num);
        return w;
    };
    auto valueLabel = [&](const char* base, int value) {
        auto* label = new QLabel(QString::number(value), this);
        named(label, base);
        label->setContentsMargins(0, 0, 14, 0);  // apart from the next control's caption
        // The width fits the widest value text, -100, so the label keeps its size as a slider
        // moves across its -100…100 range.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-100")) + 16);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    auto slider = [&](const char* base, int lo, int hi, int value, int width) {
        auto* sl = new QSlider(Qt::Horizontal, this);
        named(sl, base);
        sl->setRange(lo, hi);
        sl->setSingleStep(1);
        // A page step of a twentieth of the range: 10 for the -100…100 position sliders.
        sl->setPageStep(std::max(1, (hi - lo) / 20));
        sl->setValue(value);
        sl->setFixedWidth(width);
        return sl;
    };
    int col = 0;

    c.cbl = new QCheckBox(QStringLiteral("灯光") + num, this);
    named(c.cbl, "cbl");
    c.cbl->setChecked(s.shining);
    grid->addWidget(c.cbl, row, col++);

    c.cbl->setContentsMargins(0, 0, 6, 0);
    c.cbType = new QComboBox(this);
    named(c.cbType, "cbType");
    c.cbType->addItems({QStringLiteral("聚光灯"), QStringLiteral("平面灯"), QStringLiteral("泛光灯")});
    c.cbType->setCurrentIndex(itemForStyle(s.style));
    grid->addWidget(c.cbType, row, col++);

    const char* const axisNames[3] = {"X", "Y", "Z"};
    QSlider** axisSliders[3] = {&c.bx, &c.by, &c.bz};
    QLabel** axisLabels[3] = {&c.bxl, &c.byl, &c.bzl};
    const char* const sliderNames[3] = {"bx", "by", "bz"};
    const char* const labelNames[3] = {"bxl", "byl", "bzl"};
    for (int axis = 0; axis < 3; ++axis) {
        // The stored float position is rounded to the slider's integer step; moving the slider
        // later writes back whole numbers only.
        const int v = int(std::lround(s.position[axis]));
        grid->addWidget(new QLabel(QString::fromLatin1(axisNames[axis]), this), row, col++, Qt::AlignRight);
        *axisSliders[axis] = slider(sliderNames[axis], -100, 100, v, 140);
        grid->addWidget(*axisSliders[axis], row, col++);
        *axisLabels[axis] = valueLabel(labelNames[axis], v);
        grid->addWidget(*axisLabels[axis], row, col++);
    }

    const QString lightName = QStringLiteral("灯光") + num;
    struct ColourSpec {
        LightColourButton** button;
        const char* name;
        const char* label;
        osg::Vec4 colour;
    };
    // The captions run ambient, diffuse, specular, and the names ca, cc, cb follow that order, so
    // cb is the specular button and cc the diffuse one.
    const ColourSpec colours[3] = {{&c.ca, "ca", "环境光", s.ambient},
                                   {&c.cc, "cc", "漫射光", s.diffuse},
                                   {&c.cb, "cb", "高光", s.specular}};
    for (const ColourSpec& cs : colours) {
        const QString text = QString::fromUtf8(cs.label);
        grid->addWidget(new QLabel(text, this), row, col++, Qt::AlignRight);
        *cs.button = new LightColourButton(lightName + QStringLiteral(" ") + text, ToQColor(cs.colour), this);
        named(*cs.button, cs.name);
        grid->addWidget(*cs.button, row, col++);
    }

    // The slider holds ten times the constant attenuation: light 1's start value 3.9 shows as 39,
    // and the 1…40 range covers 0.1…4.0.
    const int brightness = int(std::lround(s.constantAttenuation * 10.0f));
    grid->addWidget(new QLabel(QStringLiteral("明暗度"), this), row, col++, Qt::AlignRight);
    c.l = slider("l", 1, 40, brightness, 110);
    // Replaces the computed page step, which would be (40-1)/20 = 1.
    c.l->setPageStep(4);
    grid->addWidget(c.l, row, col++);
    c.ll = valueLabel("ll", brightness);
    grid->addWidget(c.ll, row, col++);

    // Connected once the controls show the lights' start-up state. Every handler acts on the
    // control's state after the change, whether it came from the mouse or the keyboard.
    connect(c.cbl, &QCheckBox::toggled, this, [this, n] { cblMouseUp(n); });
    connect(c.cbType, &QComboBox::currentIndexChanged, this, [this, n] { cbTypeChange(n); });
    connect(c.bx, &QSlider::valueChanged, this, [this, n] { bxChange(n); });
    connect(c.by, &QSlider::valueChanged, this, [this, n] { byChange(n); });
    connect(c.bz, &QSlider::valueChanged, this, [this, n] { bzChange(n); });
    connect(c.ca, &LightColourButton::colourChanged, this, [this, n] { caChangeColor(n); });
    connect(c.cb, &LightColourButton::colourChanged, this, [this, n] { cbChangeColor(n); });
    connect(c.cc, &LightColourButton::colourChanged, this, [this, n] { ccChangeColor(n); });
    connect(c.l, &QSlider::valueChanged, this, [this, n] { lChange(n); });
}

void LightPage::cblMouseUp(int n) { lights_.setShining(n, controls(n).cbl->isChecked()); }

void LightPage::cbTypeChange(int n) {
    // The combo index maps back through the kItem constants; any other index, such as -1, changes
    // nothing.
    switch (controls(n).cbType->currentIndex()) {
        case kItemSpot: lights_.setStyle(n, LightStyle::Spot); break;
        case kItemParallel: lights_.setStyle(n, LightStyle::Parallel); break;
        case kItemOmni: lights_.setStyle(n, LightStyle::Omni); break;
        default: break;
    }
}

// Shared by the three axis handlers: axis 0, 1 or 2 picks the x, y or z slider and label, writes
// that one coordinate, then shows the new value.
void LightPage::positionChange(int n, int axis) {
    const Controls& c = controls(n);
    QSlider* const sliders[3] = {c.bx, c.by, c.bz};
    QLabel* const labels[3] = {c.bxl, c.byl, c.bzl};
    const int v = sliders[axis]->value();
    lights_.setPositionAxis(n, axis, float(v));
    labels[axis]->setText(QString::number(v));
}

void LightPage::caChangeColor(int n) { lights_.setAmbient(n, LightColour(controls(n).ca->colour())); }
void LightPage::cbChangeColor(int n) { lights_.setSpecular(n, LightColour(controls(n).cb->colour())); }
void LightPage::ccChangeColor(int n) { lights_.setDiffuse(n, LightColour(controls(n).cc->colour())); }

void LightPage::lChange(int n) {
    const int v = controls(n).l->value();
    // Slider value 25 becomes attenuation 2.5; the label shows the raw slider value.
    lights_.setConstantAttenuation(n, float(v) / 10.0f);
    controls(n).ll->setText(QString::number(v));
}

}  // namespace mirra
