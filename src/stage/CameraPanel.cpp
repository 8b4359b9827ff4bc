/*
 * Builds the camera strip over the viewer: a focal-length slider, three position sliders with
 * number labels, reset, up and down buttons, and a close button, all driving one StageCamera.
 * Slider moves write straight to the camera. The camera's cameraChanged signal calls sync, which
 * sets the sliders under a QSignalBlocker, so the update does not come back as another camera
 * change. The panel starts hidden; bsglcamClick toggles it, and place pins it to the bottom of its
 * parent widget.
 */
#include "stage/CameraPanel.h"

#include "stage/StageCamera.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace mirra {

namespace {
QSlider* makeSlider(const char* name, int low, int high, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(low, high);
    s->setMinimumWidth(90);
    return s;
}
QLabel* makeLabel(const char* name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(30);
    return l;
}
QToolButton* makeButton(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    return b;
}
}  // namespace

CameraPanel::CameraPanel(StageCamera& camera, QWidget* parent) : QFrame(parent), camera_(camera) {
    setObjectName(QStringLiteral("PnlGlCam"));
    setWindowTitle(QStringLiteral("镜头"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    row->addWidget(new QLabel(QStringLiteral("镜头"), this));
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("远近："), this));
    bsfocal = makeSlider("bsfocal", 80, 500, this);
    bsfocalcap = makeLabel("bsfocalcap", this);
    // The focal slider gets stretch 2 and each position slider stretch 1, so the focal slider
    // takes twice the spare width of each position slider.
    row->addWidget(bsfocal, 2);
    row->addWidget(bsfocalcap);
    bsDefault = makeButton("bsDefault", QStringLiteral("恢复默认"), this);
    row->addWidget(bsDefault);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("位置："), this));
    px = makeSlider("px", -100, 100, this);
    py = makeSlider("py", -100, 100, this);
    pz = makeSlider("pz", -100, 100, this);
    lpx = makeLabel("lpx", this);
    lpy = makeLabel("lpy", this);
    lpz = makeLabel("lpz", this);
    for (auto [s, l] : {std::pair{px, lpx}, std::pair{py, lpy}, std::pair{pz, lpz}}) {
        row->addWidget(s, 1);
        row->addWidget(l);
    }
    bup = makeButton("bup", QStringLiteral("上"), this);
    bDown = makeButton("bDown", QStringLiteral("下"), this);
    row->addWidget(bup);
    row->addWidget(bDown);
    auto* close = makeButton("PnlGlCamClose", QStringLiteral("×"), this);
    close->setAutoRaise(true);
    row->addWidget(close);
    // place depends on this height to set the panel on the viewer's bottom edge.
    setFixedHeight(kHeight);

    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    connect(bsfocal, &QSlider::valueChanged, this, [this](int v) { camera_.setFocalLength(v); });
    // Each position slider replaces one coordinate and keeps the other two from the camera. With
    // the camera at (0, 5, -20), moving px to 10 sets (10, 5, -20).
    connect(px, &QSlider::valueChanged, this, [this](int v) { camera_.setPosition({double(v), camera_.position().y(), camera_.position().z()}); });
    connect(py, &QSlider::valueChanged, this, [this](int v) { camera_.setPosition({camera_.position().x(), double(v), camera_.position().z()}); });
    connect(pz, &QSlider::valueChanged, this, [this](int v) { camera_.setPosition({camera_.position().x(), camera_.position().y(), double(v)}); });
    connect(bsDefault, &QToolButton::clicked, this, [this] { camera_.bsDefaultClick(); });
    connect(bup, &QToolButton::clicked, this, [this] { camera_.bupClick(); });
    connect(bDown, &QToolButton::clicked, this, [this] { camera_.bDownClick(); });
    connect(&camera_, &StageCamera::cameraChanged, this, &CameraPanel::sync);
    // Filled before it is hidden, so the panel shows the camera's current values the first time it
    // opens.
    sync();
    hide();
}

void CameraPanel::sync() {
    // Values are rounded to the nearest integer. The slider clamps to its range, but the label
    // shows the rounded value itself: a focal length of 612.4 puts the slider at 500 and the label
    // at 612.
    auto show = [](QSlider* s, QLabel* l, double v) {
        const QSignalBlocker block(s);
        s->setValue(int(std::lround(v)));
        l->setText(QString::number(std::lround(v)));
    };
    show(bsfocal, bsfocalcap, camera_.focalLength());
    show(px, lpx, camera_.position().x());
    show(py, lpy, camera_.position().y());
    show(pz, lpz, camera_.position().z());
}

void CameraPanel::place() {
    // Placed 2 pixels from the left on the parent's bottom edge, 5 pixels narrower than the parent
    // but at least 200 wide. An 800-wide viewer gives 795, and a 150-wide one still gets 200.
    if (QWidget* viewer = parentWidget()) setGeometry(2, viewer->height() - kHeight, std::max(200, viewer->width() - 5), kHeight);
}

void CameraPanel::bsglcamClick() {
    setVisible(!isVisible());
    // Placed after the toggle, so a reopened panel fits the viewer's current size. raise keeps it
    // above its sibling widgets.
    place();
    raise();
}

}  // namespace mirra
