#include "shell/MainForm.h"

#include "platform/DialogService.h"
#include "platform/SceneView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <memory>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LightSource>
#include <osg/Material>

namespace mirra {

Tmain_form::Tmain_form(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("main_form"));
    setWindowTitle(QStringLiteral("Lumo网站 3D试衣间"));
    resize(1280, 860);
    viewer_body = new SceneView(this);
    setCentralWidget(viewer_body);
    DialogService::setParentWindow(this);
    buildStage();
}

Tmain_form::~Tmain_form() = default;

void Tmain_form::buildStage() {
    // A lit floor so the empty view already reads as a stage.
    osg::ref_ptr<osg::Geometry> floor = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
    const int n = 64;
    v->push_back({0, 0, 0});
    c->push_back({0.55f, 0.55f, 0.58f, 1});
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * osg::PI * i / n;
        v->push_back({float(20 * std::cos(a)), float(20 * std::sin(a)), 0});
        c->push_back({0.20f, 0.21f, 0.24f, 1});
    }
    floor->setVertexArray(v);
    floor->setColorArray(c, osg::Array::BIND_PER_VERTEX);
    floor->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_FAN, 0, int(v->size())));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName("floor");
    geode->addDrawable(floor);
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    viewer_body->root()->addChild(geode);

    osg::Camera* cam = viewer_body->camera();
    cam->setViewMatrixAsLookAt({0, -40, 12}, {0, 0, 0}, {0, 0, 1});
    cam->setProjectionMatrixAsPerspective(30, 1.5, 0.1, 1000);
}

void Tmain_form::screenshotWhenReady(const QString& path, bool quitAfter) {
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(viewer_body, &SceneView::frameDrawn, this, [this, path, quitAfter, conn] {
        if (viewer_body->framesDrawn() < 3) return;  // let the first frames settle
        disconnect(*conn);
        QTimer::singleShot(0, this, [this, path, quitAfter] {
            const QImage shot = grab().toImage();
            const bool ok = shot.save(path);
            std::fprintf(stderr, ok ? "mirra: screenshot saved to %s\n" : "mirra: cannot save screenshot %s\n",
                         qPrintable(path));
            if (quitAfter) QApplication::exit(ok ? 0 : 1);
        });
    });
}

bool Tmain_form::FormCloseQuery() {
    return DialogService::instance().ask(QStringLiteral("提示"), QStringLiteral("确实要关闭Mirra么？"));
}

void Tmain_form::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

}  // namespace mirra
