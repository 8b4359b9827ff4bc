#include "platform/DialogService.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"

#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

using namespace mirra;

namespace {

RecordingDialogService* installRecorder() {
    auto rec = std::make_unique<RecordingDialogService>();
    auto* raw = rec.get();
    DialogService::install(std::move(rec));
    return raw;
}

bool waitForFrames(SceneView* view, quint64 frames, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (view->framesDrawn() < frames && t.elapsed() < timeoutMs) QTest::qWait(20);
    return view->framesDrawn() >= frames;
}

}  // namespace

TEST(MainForm, OpensAndDrawsTheScene) {
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Lumo网站 3D试衣间"));
    EXPECT_EQ(form.objectName(), "main_form");
    SceneView* view = form.findChild<SceneView*>("viewer_body");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForFrames(view, 3)) << "the 3D view does not redraw";

    const QImage frame = view->grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < frame.height(); y += 7)
        for (int x = 0; x < frame.width(); x += 7) colours.insert(frame.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << "the drawn frame is blank";

    // The render loop keeps going on its own.
    const quint64 before = view->framesDrawn();
    EXPECT_TRUE(waitForFrames(view, before + 5));
}

TEST(MainForm, CloseAsksAndOnlyYesCloses) {
    auto* rec = installRecorder();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    rec->answers = {false};
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(rec->shown.size(), 1u);
    EXPECT_EQ(rec->shown[0].caption, QString::fromUtf8("提示"));
    EXPECT_EQ(rec->shown[0].text, QString::fromUtf8("确实要关闭Mirra么？"));
    EXPECT_TRUE(rec->shown[0].question);

    rec->answers = {true};
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(rec->shown.size(), 2u);
    DialogService::install(nullptr);
}

namespace {
class Thrower : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};
}  // namespace

TEST(Application, DropsExceptionsLeavingHandlers) {
    Thrower t;
    t.setObjectName("bThrow");
    const quint64 before = Application::droppedExceptions();
    QEvent e(QEvent::User);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&t, &e));
    EXPECT_EQ(Application::droppedExceptions(), before + 1);
}

int main(int argc, char** argv) {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
