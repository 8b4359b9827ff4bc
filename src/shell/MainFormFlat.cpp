// The flat try-on in the main window: the side pictures of the person (drawn offscreen from a
// copy of the bare standard person, the scene on show untouched), the panel Pnl2D in the 3D
// viewer's place, "2D/3D切换" and "照片试衣" with the photo try-on program.

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "shell/MainForm.h"
#include "shell/Toolbars.h"
#include "tryon/BodyViewCapture.h"
#include "tryon/CompanionProgram.h"
#include "tryon/FlatTryOnPanel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QProgressBar>
#include <QToolButton>

#include <cstdio>

namespace mirra {

namespace {
const char* const kPhotoProgram = "photo\\photo.exe";
const char* const kBodyViewName = "exBody";

// Whatever brings the 3D viewer back while the panel is up (a person chosen in the person list
// beside it) ends the flat try-on, so the two never share the window.
class ViewerShown : public QObject {
public:
    ViewerShown(QWidget* viewer, FlatTryOnPanel* panel) : QObject(viewer), panel_(panel) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && !panel_->ThreeDMode) panel_->Show2DPanel(false);
        return false;
    }

private:
    FlatTryOnPanel* panel_;
};
}  // namespace

void Tmain_form::buildFlat() {
    QWidget* central = PnlBody->parentWidget();
    Pnl2D = new FlatTryOnPanel(central);
    if (auto* row = qobject_cast<QBoxLayout*>(central->layout())) row->insertWidget(row->indexOf(PnlBody) + 1, Pnl2D, 1);
    Pnl2D->hide();
    // The viewer and its tool bars give way to the panel and come back as they were.
    Pnl2D->showViewer = [this](bool show) {
        if (!show) {
            flatHidden_.clear();
            for (QWidget* w : {static_cast<QWidget*>(PnlCon), static_cast<QWidget*>(bpCon), static_cast<QWidget*>(bModel)})
                if (w->isVisible()) flatHidden_.push_back(w);
            for (QWidget* w : {static_cast<QWidget*>(PnlBody), static_cast<QWidget*>(PnlCon), static_cast<QWidget*>(bpCon),
                               static_cast<QWidget*>(bModel)})
                w->hide();
            return;
        }
        PnlBody->show();
        PnlCon->show();
        for (QWidget* w : flatHidden_) w->show();
        flatHidden_.clear();
        ApplyPanelLayout();
    };
    PnlBody->installEventFilter(new ViewerShown(PnlBody, Pnl2D));
    if (QToolButton* b = PnlCon->button(QStringLiteral("bPhoto"))) {
        b->setEnabled(true);
        b->setToolTip({});
        connect(b, &QToolButton::clicked, this, [this] { bPhotoClick(); });
    }
    if (QToolButton* b = PnlCon->button(QStringLiteral("sbEx2D"))) connect(b, &QToolButton::clicked, this, [this] { sbEx2DClick(); });
}

FlatTryOnPanel& Tmain_form::flatPanel() { return *Pnl2D; }

bool Tmain_form::CaptureBodyViews(bool setName) {
    // Drawing takes seconds without returning to the event loop: the gauge is shown and painted
    // at each step.
    auto step = [this](int value, const char* text) {
        pro->setFormat(QString::fromUtf8(text));
        pro->setRange(0, 100);
        setGauge(value);
        if (isVisible()) {
            showGauge();
            pro->repaint();
        }
    };
    step(0, "恢复默认位置...");
    if (!bodyViews_) {
        auto capture = std::make_unique<BodyViewCapture>();
        QString why;
        if (!capture->loadPerson(StandardPersonOf(2), &why)) {
            std::fprintf(stderr, "mirra: the side pictures cannot be drawn: %s\n", qPrintable(why));
            setGauge(-1);
            return false;
        }
        bodyViews_ = std::move(capture);
    }
    // The view's background stands behind the copy; the person on show is not touched.
    BodyViewBackdrop backdrop;
    backdrop.colour = viewer_body->backgroundColor();
    if (scene_->Back().visible()) {
        backdrop.pictureLibrary = scene_->Back().materialLibrary();
        backdrop.pictureMaterial = scene_->Back().materialName();
    }
    for (FreeFormMesh* set : {&scene_->Back3D(), &scene_->Back3D_T()})
        if (set->visible() && !set->empty()) backdrop.sets.push_back(set->node());
    const char* const texts[] = {"导出正面...", "导出左侧...", "导出背面...", "导出右侧..."};
    const int values[] = {10, 20, 40, 60};
    const auto views = bodyViews_->render(backdrop, FlatReferenceSize(), [&](int i) { step(values[i], texts[i]); });
    step(80, "即将完成.");
    QString why;
    const bool saved = SaveBodyViews(views, ResolvePath(QStringLiteral("model\\")), QString::fromLatin1(kBodyViewName), &why);
    setGauge(-1);
    pro->setFormat(QStringLiteral("%p%"));
    // A picture that could not be drawn leaves the last good ones in place.
    if (!saved) {
        std::fprintf(stderr, "mirra: the side pictures were not written: %s\n", qPrintable(why));
        return false;
    }
    bodyViewsStale_ = false;
    if (setName) Pnl2D->BodyViewName = QString::fromLatin1(kBodyViewName);
    return true;
}

void Tmain_form::ensureBodyViews() {
    if (bodyViewsStale_ || Pnl2D->BodyViewName.isEmpty()) CaptureBodyViews();
}

void Tmain_form::sbEx2DClick() {
    ensureBodyViews();
    Pnl2D->Load2DGarment(QStringLiteral("cloths\\favorite\\1_yy"), 1);
    Pnl2D->Show2DPanel(true, Pnl2D->sidePicturePath(1));
}

void Tmain_form::bPhotoClick() {
    CaptureBodyViews(false);
    QString why;
    if (!StartCompanionProgram(QString::fromLatin1(kPhotoProgram), {}, &why)) {
        std::fprintf(stderr, "mirra: %s\n", qPrintable(why));
        DialogService::instance().message(QStringLiteral("提示"), QStringLiteral("找不到照片试衣程序：") + QString::fromLatin1(kPhotoProgram),
                                          MessageIcon::Warning);
    }
}

}  // namespace mirra
