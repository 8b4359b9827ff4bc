// Persons and body shaping in the running main window, on a fresh copy of the demo folder:
// loading a stored person, live reshaping with the body sliders and the fat/thin amount, worn
// garments and the head following the body, a scanned body, and a damaged person store.

#include "body/BodyEditor.h"
#include "person/PersonPage.h"
#include "person/PersonStore.h"
#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>

using namespace mirra;

namespace {

double largestMove(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    double m = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        m = std::max(m, double(std::abs(a[i].x - b[i].x) + std::abs(a[i].y - b[i].y) + std::abs(a[i].z - b[i].z)));
    return m;
}

// The first worn garment slot.
FreeFormMesh* wornGarment(Tmain_form& form) {
    for (int t = 1; t <= 9; ++t)
        if (form.scene().pant(t).visible() && !form.scene().pant(t).empty()) return &form.scene().pant(t);
    return nullptr;
}

// With MIRRA_SHOTS set to a folder, the window is saved there at the moments worth a look.
void Shot(Tmain_form& form, const char* name) {
    const QString folder = qEnvironmentVariable("MIRRA_SHOTS");
    if (folder.isEmpty()) return;
    WaitForIdleView(form.viewer());
    form.grab().save(folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

struct Recorder {
    RecordingDialogService* dialogs;
    Recorder() {
        dialogs = RecordingDialogService::installFresh();
    }
    ~Recorder() { DialogService::install(nullptr); }
};

}  // namespace

TEST(PersonBody, LoadAPersonDragASliderAndTheGarmentFollows) {
    Recorder rec;
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_GE(form.store().persons.size(), 2u);

    // Person 2 of the demo store is the man named "default".
    form.VHumanImageSelect(1);
    const THuman& person = form.store().persons[1];
    EXPECT_EQ(form.CurrentModelSelection, (std::array<int, 4>{person.sex, 2, person.model, 2}));
    EXPECT_EQ(form.CurrentPerson.name, person.name);
    EXPECT_EQ(form.CurrentPerson.standard, 0);
    EXPECT_EQ(form.wardrobe().CurrentHeadKey, person.headKey);
    EXPECT_EQ(form.wardrobe().CurrentHairKey, person.hairKey);
    BodyEditor& editor = form.bodyEditor();
    EXPECT_EQ(editor.sex(), person.sex);
    ASSERT_FALSE(editor.sliders().empty());

    // Dress him in a garment of his sex that follows the body.
    TFrameCloth* tile = nullptr;
    for (TFrameCloth* t : form.catalogs().garmentTiles())
        if (t->tile().record.sex == person.sex && t->tile().record.clothType != 6) tile = t;
    ASSERT_NE(tile, nullptr);
    tile->click();
    FreeFormMesh* garment = wornGarment(form);
    ASSERT_NE(garment, nullptr);
    Shot(form, "person");

    FreeFormMesh& body = form.scene().preview_mesh();
    const std::vector<Vec3> bodyBefore = body.data().positions;
    const std::vector<Vec3> garmentBefore = garment->data().positions;
    const osg::Vec3d hairBefore = form.scene().hair().transform().position;
    // Where the hair sits against the body's own head (its topmost vertex, in the world).
    size_t crown = 0;
    const osg::Matrixd bodyToWorld = body.worldMatrix();
    auto world = [&](size_t k) {
        const Vec3& p = body.data().positions[k];
        return osg::Vec3d(p.x, p.y, p.z) * bodyToWorld;
    };
    for (int k : editor.headVertices())
        if (world(size_t(k)).y() > world(crown).y()) crown = size_t(k);
    const osg::Vec3d hairOnHead = form.scene().hair().transform().position - world(crown);

    // Drag the chest (胸围) slider and the height slider up: body, garment and head move, once
    // the event loop has run.
    TFraTrk* chest = editor.sliders().at(1);
    TFraTrk* height = editor.sliders().at(0);
    const int chestStart = chest->value(), heightStart = height->value();
    for (int step = 1; step <= 10; ++step) chest->Trk->setValue(chestStart + step * 10);
    height->Trk->setValue(heightStart + 60);
    QTest::qWait(50);
    Shot(form, "sliders");
    EXPECT_GT(largestMove(body.data().positions, bodyBefore), 0.5);
    EXPECT_GT(largestMove(garment->data().positions, garmentBefore), 0.5);
    EXPECT_LT((form.scene().hair().transform().position - world(crown) - hairOnHead).length(), 0.05)
        << "the hair left the head";
    EXPECT_EQ(chest->Lblvalue->text(), QString::number((chestStart + 100) / 10.0));

    // And back: everything where it started, no drift.
    chest->Trk->setValue(chestStart);
    height->Trk->setValue(heightStart);
    QTest::qWait(50);
    EXPECT_LT(largestMove(body.data().positions, bodyBefore), 1e-3);
    EXPECT_LT(largestMove(garment->data().positions, garmentBefore), 1e-3);
    EXPECT_LT((form.scene().hair().transform().position - hairBefore).length(), 1e-6);

    // Height and weight drive the fat/thin amount; a heavy setting moves body and garment.
    QTest::mouseClick(form.findChild<QToolButton*>("bsFat"), Qt::LeftButton);
    EXPECT_TRUE(editor.pBmi->isVisible());
    EXPECT_EQ(editor.bHigh->value(), person.sex == 1 ? 175 : 168);
    editor.bHigh->setValue(170);
    editor.bHeight->setValue(95);
    editor.bbodyCon->click();
    EXPECT_EQ(editor.tbmi->value(), 80);  // BMI 32.9 asks for more than 80
    QTest::qWait(50);
    Shot(form, "heavy");
    EXPECT_EQ(form.CurrentPerson.weight, 95);
    EXPECT_GT(largestMove(body.data().positions, bodyBefore), 0.5);
    EXPECT_GT(largestMove(garment->data().positions, garmentBefore), 0.5);

    editor.bHeight->setValue(40);  // BMI 13.8 asks for less than -40
    editor.bbodyCon->click();
    EXPECT_EQ(editor.tbmi->value(), -40);
    QTest::qWait(50);
    Shot(form, "thin");

    // "恢复默认" puts the loaded body back as it was, without reloading it.
    editor.bsdef->click();
    EXPECT_LT(largestMove(body.data().positions, bodyBefore), 1e-3);
    EXPECT_LT(largestMove(garment->data().positions, garmentBefore), 1e-3);
    EXPECT_EQ(editor.tbmi->value(), 0);

    // The view shows the change and rests again.
    ASSERT_TRUE(WaitForIdleView(form.viewer()));
}

TEST(PersonBody, StandardModelsOfBothSexesGetTheirOwnBodyAndSliders) {
    Recorder rec;
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const size_t female = form.scene().preview_mesh().data().positions.size();
    const std::vector<Vec3> femaleBody = form.scene().preview_mesh().data().positions;
    form.LoadStandardModel(1);
    EXPECT_EQ(form.bodyEditor().sex(), 1);
    EXPECT_GT(largestMove(form.scene().preview_mesh().data().positions, femaleBody), 1.0) << "the female body stayed";
    EXPECT_EQ(form.scene().preview_mesh().data().positions.size(), female);
    form.LoadStandardModel(2);
    EXPECT_EQ(form.bodyEditor().sex(), 2);
    EXPECT_LT(largestMove(form.scene().preview_mesh().data().positions, femaleBody), 1e-4);
}

TEST(PersonBody, ScanBodyTurnsTheSlidersOff) {
    Recorder rec;
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QStringList scans = QDir(ResolvePath(QStringLiteral("body\\"))).entryList({QStringLiteral("*.obj")});
    if (scans.isEmpty()) GTEST_SKIP() << "no scanned bodies in the demo folder";
    const QString path = ResolvePath(QStringLiteral("body\\")) + u'/' + scans.front();
    form.VScanImageSelect(path);
    EXPECT_TRUE(form.wardrobe().ScannedPersonShown);
    EXPECT_TRUE(form.bodyEditor().scanShown());
    EXPECT_FALSE(form.scene().hair().visible());
    EXPECT_FALSE(form.scene().GLMesh2().visible());
    EXPECT_FALSE(form.bodyEditor().sliders().front()->isEnabled());
    const std::vector<Vec3> scan = form.scene().preview_mesh().data().positions;
    Shot(form, "scan");
    form.bodyEditor().sliders().front()->Trk->setValue(form.bodyEditor().sliders().front()->value() + 50);
    QTest::qWait(30);
    EXPECT_EQ(form.scene().preview_mesh().data().positions, scan);

    // A standard model afterwards is loaded afresh and shaped again.
    form.LoadStandardModel(2);
    EXPECT_FALSE(form.bodyEditor().scanShown());
    EXPECT_NE(form.scene().preview_mesh().data().positions.size(), 0u);
    EXPECT_TRUE(form.bodyEditor().sliders().front()->isEnabled());
}

TEST(PersonBody, ScanMeasurementsSetTheSlidersOrNothing) {
    Recorder rec;
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    BodyEditor& editor = form.bodyEditor();
    FreeFormMesh& body = form.scene().preview_mesh();
    const std::vector<Vec3> before = body.data().positions;
    const QString folder = ResolvePath(QStringLiteral("body\\"));
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(folder + u'/' + QString::fromLatin1(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return f.fileName();
    };
    auto values = [&] {
        std::vector<int> v;
        for (TFraTrk* t : editor.sliders()) v.push_back(t->value());
        return v;
    };
    const std::vector<int> start = values();

    // A bad value on a known name: a warning naming the line, nothing changed.
    rec.dialogs->files = {write("bad.txt", "胸围=90.5\n腰围=abc\n")};
    editor.bScan->click();
    ASSERT_FALSE(rec.dialogs->shown.empty());
    EXPECT_EQ(rec.dialogs->shown.back().icon, MessageIcon::Warning);
    EXPECT_TRUE(rec.dialogs->shown.back().text.contains(QStringLiteral("第2行")));
    EXPECT_EQ(values(), start);
    EXPECT_EQ(body.data().positions, before);

    // Cancelled: nothing.
    rec.dialogs->files = {};
    editor.bScan->click();
    EXPECT_EQ(values(), start);

    // A good file: known names set their sliders (168.53 cm shows whole), unknown ones are skipped,
    // and the body takes the shape.
    rec.dialogs->files = {write("good.txt", "\xEF\xBB\xBF# scan\r\n胸围=90.5\r\n鞋码=38\r\n腰围 = 68.53\r\n")};
    editor.bScan->click();
    EXPECT_NE(rec.dialogs->shown.back().icon, MessageIcon::Warning) << rec.dialogs->shown.back().text.toStdString();
    EXPECT_EQ(editor.sliders().at(1)->value(), 905);
    EXPECT_EQ(editor.sliders().at(2)->value(), 685);
    EXPECT_EQ(editor.sliders().at(2)->Lblvalue->text(), QStringLiteral("68.53"));
    EXPECT_DOUBLE_EQ(editor.sliders().at(2)->imported, 68.53);
    EXPECT_EQ(editor.sliders().at(0)->value(), start[0]);
    EXPECT_GT(largestMove(body.data().positions, before), 0.5);
}

TEST(PersonBody, SaveTheCurrentPersonAsDefaultAndLoadIt) {
    Recorder rec;
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const size_t persons = form.store().persons.size();
    TFraTrk* waist = form.bodyEditor().sliders().at(2);
    waist->Trk->setValue(waist->value() + 40);
    QTest::qWait(30);
    form.p3Click();
    ASSERT_FALSE(rec.dialogs->shown.empty());
    EXPECT_EQ(rec.dialogs->shown.back().text, QStringLiteral("保存完毕."));
    ASSERT_EQ(form.store().persons.size(), persons);  // the demo store already has "default"
    const int n = DefaultSlotPerson(form.CurrentPerson);
    const THuman saved = form.store().persons.at(size_t(n - 1));
    EXPECT_EQ(saved.name, "default");
    EXPECT_EQ(saved.sex, 2);
    ASSERT_GE(saved.measures.size(), 3u);
    EXPECT_DOUBLE_EQ(saved.measures[2].second, waist->value());

    form.P1Click();
    EXPECT_NE(form.bodyEditor().sliders().at(2)->value(), saved.measures[2].second);
    form.P2Click();
    EXPECT_EQ(form.CurrentModelSelection[1], 2);
    EXPECT_EQ(form.CurrentModelSelection[3], n);
    EXPECT_EQ(form.bodyEditor().sliders().at(2)->value(), int(saved.measures[2].second));

    // The person page lists them all, the default in red.
    auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("PnlCh"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    QTest::qWait(30);
    Shot(form, "persons");
    form.personPage().setCurrentIndex(1);
    QTest::qWait(30);
    Shot(form, "scans");
}

TEST(PersonBody, HalfAndFullBodyPresets) {
    Recorder rec;
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QToolButton* far = form.findChild<QToolButton*>("bFar");
    ASSERT_NE(far, nullptr);
    auto* rHead = form.findChild<QAction*>("rHead");
    auto* rbody = form.findChild<QAction*>("rbody");
    ASSERT_TRUE(rHead && rbody);
    EXPECT_FALSE(rHead->isChecked());
    EXPECT_FALSE(rbody->isChecked());
    // The first "远近" gives the half-body view, the next the full body.
    QTest::mouseClick(far, Qt::LeftButton);
    EXPECT_TRUE(rHead->isChecked());
    EXPECT_FALSE(rbody->isChecked());
    EXPECT_DOUBLE_EQ(form.focalLength(), 186);
    EXPECT_DOUBLE_EQ(form.scene().preview_mesh().transform().position.y(), -63);
    EXPECT_NEAR(form.scene().hair().transform().position.y(), -62.4, 1e-9);
    Shot(form, "halfbody");
    QTest::mouseClick(far, Qt::LeftButton);
    EXPECT_TRUE(rbody->isChecked());
    EXPECT_DOUBLE_EQ(form.focalLength(), 129);
    EXPECT_DOUBLE_EQ(form.scene().preview_mesh().transform().position.y(), -40);
    EXPECT_DOUBLE_EQ(form.cameraPosition().y(), 31);
}

TEST(PersonBody, ADamagedPersonStoreLeavesAUsableProgram) {
    Recorder rec;
    const QString store = ResolvePath(QStringLiteral("model\\ini\\humans.ini"));
    QFile original(store);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray kept = original.readAll();
    original.close();
    {
        QFile f(store);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[count]\ncount=999999999\n[human1]\nname=only\nsex=2\ntype=2\n");
    }
    {
        Tmain_form form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.store().persons.size(), 1u);
        EXPECT_FALSE(form.scene().preview_mesh().empty());
        EXPECT_FALSE(form.catalogs().garmentTiles().empty());
    }
    QFile f(store);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(kept);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
