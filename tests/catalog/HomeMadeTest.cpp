// Home-made garments: add, change and delete sequences against record <-> slot <-> material, and
// the panel's handlers and warnings.

#include "catalog/HomeMade.h"
#include "platform/DialogService.h"
#include "scene/Container.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Builds a one-quad OBJ text whose first vertex has x = `x0`, so a loaded slot shows which model
// it holds through `positions[0].x`. The ten model lines plus 491 padding comments (10..500) make
// 501 lines in all.
std::string ObjText(float x0) {
    std::string t = "o item\nv " + std::to_string(x0) + " 0 0\nv " + std::to_string(x0 + 1) + " 0 0\nv " +
                    std::to_string(x0 + 1) + " 1 0\nv " + std::to_string(x0) + " 1 0\n";
    t += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
    for (int i = 10; i < 501; ++i) t += "# padding line\n";
    return t;
}

class HomeMade : public ::testing::Test {
protected:
    // Seven good containers g0–g6, each with a texture and icon whose red channel is 20·i, so both
    // the mesh and the material identify the model. A damaged `bad.mz` is written last.
    void SetUp() override {
        dialogs = RecordingDialogService::installFresh();
        for (int i = 0; i < 7; ++i) {
            std::string payload = ObjText(float(10 * i));
            ScramblePayload(payload, LineRule::Head501);
            write(model(i), PackContainerBytes(payload));
            QImage t(4, 4, QImage::Format_ARGB32);
            t.fill(QColor(20 * i, 100, 200, 255));
            ASSERT_TRUE(t.save(texture(i)));
            ASSERT_TRUE(t.save(icon(i)));
        }
        write(model(-1), "not a container at all");
    }
    // Uninstalls the recording service so no later test reports to a recorder that no longer
    // exists.
    void TearDown() override { DialogService::install(nullptr); }

    void write(const QString& path, const std::string& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    // Model -1 is a damaged container.
    QString model(int i) const { return dir.filePath(i < 0 ? QStringLiteral("bad.mz") : QStringLiteral("g%1.mz").arg(i)); }
    QString texture(int i) const { return dir.filePath(QStringLiteral("g%1.png").arg(i)); }
    QString icon(int i) const { return dir.filePath(QStringLiteral("g%1_icon.png").arg(i)); }
    HomeMadeWardrobe::Result confirm(int i, int mode = 0) { return confirmOn(wardrobe, i, mode); }
    // Takes the wardrobe as a parameter so the sequence test can run each case on its own
    // wardrobe. Model -1 is paired with model 0's texture and icon, so only the container is at
    // fault.
    HomeMadeWardrobe::Result confirmOn(HomeMadeWardrobe& wardrobe, int i, int mode = 0) {
        return wardrobe.confirm(model(i), i < 0 ? texture(0) : texture(i), i < 0 ? icon(0) : icon(i), mode);
    }

    // Records hold the expected models (-1 empty); slot k+1 and Lib k follow each record.
    void expectState(CharacterScene& scene, HomeMadeWardrobe& wardrobe, const std::vector<int>& expected, const char* what) {
        std::vector<int> inUse;
        for (int k = 0; k < kHomeMadeRecords; ++k) {
            const int want = k < int(expected.size()) ? expected[size_t(k)] : -1;
            const HomeMadeRecord& r = wardrobe.record(k);
            FreeFormMesh& slot = scene.sCloth(k + 1);
            if (want < 0) {
                EXPECT_TRUE(r.empty()) << what << ": record " << k;
                EXPECT_FALSE(slot.visible()) << what << ": sCloth" << k + 1;
                continue;
            }
            inUse.push_back(k);
            EXPECT_EQ(r.model, model(want)) << what << ": record " << k;
            EXPECT_EQ(r.texture, texture(want)) << what << ": record " << k;
            EXPECT_TRUE(slot.visible()) << what << ": sCloth" << k + 1;
            ASSERT_FALSE(slot.empty()) << what;
            EXPECT_EQ(slot.data().positions[0].x, float(10 * want)) << what << ": sCloth" << k + 1 << " mesh";
            EXPECT_EQ(slot.materialLibrary(), &wardrobe.lib(k)) << what;
            EXPECT_EQ(wardrobe.lib(k).name(), QStringLiteral("Lib%1").arg(k)) << what;
            const Material* m = wardrobe.lib(k).find(slot.materialName());
            ASSERT_NE(m, nullptr) << what;
            EXPECT_TRUE(slot.materialName().startsWith("cloth_lib")) << what;
            EXPECT_EQ(m->image().pixelColor(0, 0).red(), 20 * want) << what;
        }
        EXPECT_EQ(wardrobe.thumbnails(), inUse) << what;
    }

    QTemporaryDir dir;
    RecordingDialogService* dialogs = nullptr;
    CharacterScene scene;
    // Declared after `scene`, because the wardrobe is built on it and must be constructed after
    // it.
    HomeMadeWardrobe wardrobe{scene};
};

}  // namespace

TEST_F(HomeMade, SequencesKeepRecordSlotAndMaterialTogether) {
    struct Step {
        char op;    // 'a' add model i, 'm' change thumbnail t to model i, 'd' delete thumbnail t
        int t, i;
        HomeMadeWardrobe::Result result;
    };
    using R = HomeMadeWardrobe::Result;
    // `modeAfter` is the expected `HomeMadeEditMode` once the steps are done. The cases show 0
    // after a finished or ended operation, 1 while an add is still open after a refusal or
    // failure, and 2 while a change stays open.
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::vector<int> records;
        int modeAfter;
    } cases[] = {
        {"five garments fill sCloth1-5 with Lib0-4", {{'a', 0, 0, R::Done}, {'a', 0, 1, R::Done}, {'a', 0, 2, R::Done}, {'a', 0, 3, R::Done}, {'a', 0, 4, R::Done}}, {0, 1, 2, 3, 4}, 0},
        {"a sixth is refused", {{'a', 0, 0, R::Done}, {'a', 0, 1, R::Done}, {'a', 0, 2, R::Done}, {'a', 0, 3, R::Done}, {'a', 0, 4, R::Done}, {'a', 0, 5, R::Warned}}, {0, 1, 2, 3, 4}, 1},
        {"after deleting thumbnail 1 of three, an add takes the free record", {{'a', 0, 0, R::Done}, {'a', 0, 1, R::Done}, {'a', 0, 2, R::Done}, {'d', 1, 0, R::Done}, {'a', 0, 3, R::Done}}, {0, 3, 2}, 0},
        {"deleting the first, then adding twice", {{'a', 0, 0, R::Done}, {'a', 0, 1, R::Done}, {'d', 0, 0, R::Done}, {'a', 0, 5, R::Done}, {'a', 0, 6, R::Done}}, {5, 1, 6}, 0},
        {"changing thumbnail 1 after a delete changes its own record", {{'a', 0, 0, R::Done}, {'a', 0, 1, R::Done}, {'a', 0, 2, R::Done}, {'d', 0, 0, R::Done}, {'m', 1, 4, R::Done}}, {-1, 1, 4}, 0},
        {"a damaged container on add changes nothing", {{'a', 0, 0, R::Done}, {'a', 0, -1, R::LoadFailed}}, {0}, 1},
        {"a damaged container on change changes nothing", {{'a', 0, 0, R::Done}, {'a', 0, 1, R::Done}, {'m', 0, -1, R::LoadFailed}}, {0, 1}, 2},
        {"deleting the garment being changed ends the change", {{'a', 0, 0, R::Done}, {'a', 0, 1, R::Done}, {'m', 1, -2, R::Idle}, {'d', 1, 0, R::Done}}, {0}, 0},
    };
    // In the change-after-delete case, the records end as {empty, 1, 2} before the change, so
    // thumbnail 1 is record 2, which takes model 4. A sixth add is refused because only five slots
    // are checked. Adds fill the lowest free record first.
    for (const auto& c : cases) {
        // Each case has its own scene and wardrobe, not the fixture's, so no state carries from
        // one case to the next.
        CharacterScene scene;
        HomeMadeWardrobe wardrobe{scene};
        for (const Step& s : c.steps) {
            R got = R::Done;
            if (s.op == 'a') {
                wardrobe.startAdding();
                got = confirmOn(wardrobe, s.i);
            } else if (s.op == 'm') {
                ASSERT_TRUE(wardrobe.startModifying(s.t)) << c.what;
                if (s.i == -2) continue;  // left open
                got = confirmOn(wardrobe, s.i);
            } else {
                // `remove` returns a bool, mapped onto `Done` or `Idle` so it can be compared with
                // the step's expectation.
                got = wardrobe.remove(s.t) ? R::Done : R::Idle;
            }
            EXPECT_EQ(got, s.result) << c.what;
        }
        expectState(scene, wardrobe, c.records, c.what);
        EXPECT_EQ(wardrobe.HomeMadeEditMode, c.modeAfter) << c.what;
    }
}

TEST_F(HomeMade, TransparentModeBlendsAndNormalDoesNot) {
    wardrobe.startAdding();
    // Mode 1 gives a transparent material and mode 0 an opaque one, and each record keeps the mode
    // it was confirmed with.
    ASSERT_EQ(confirm(0, 1), HomeMadeWardrobe::Result::Done);
    wardrobe.startAdding();
    ASSERT_EQ(confirm(1, 0), HomeMadeWardrobe::Result::Done);
    const auto transparent = [&](int k) {
        FreeFormMesh& s = scene.sCloth(k + 1);
        return wardrobe.lib(k).find(s.materialName())->transparent;
    };
    EXPECT_TRUE(transparent(0));
    EXPECT_FALSE(transparent(1));
    EXPECT_EQ(wardrobe.record(0).mode, 1);
    EXPECT_EQ(wardrobe.record(1).mode, 0);
}

TEST_F(HomeMade, PanelHandlersAndWarnings) {
    // The panel is made with no parent widget.
    HomeMadePanel panel(wardrobe, nullptr);
    // The file, image and icon choosers, the image type box and the confirm button stay disabled
    // until an add or a change begins.
    for (QWidget* w : std::initializer_list<QWidget*>{panel.bsFile, panel.bsImage, panel.bsIcon, panel.cImageType, panel.bscon})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(panel.chCloth->toolTip(), "右键菜单。最多可同时展示5件服装");
    // The popup menu's actions are looked up by object name.
    for (const char* n : {"N01", "N02", "N03"}) EXPECT_NE(panel.popcloth->findChild<QAction*>(n), nullptr);

    // Nothing selected.
    panel.N02Click();
    panel.N03Click();
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].caption, "提示");
    EXPECT_EQ(dialogs->shown[0].text, "请选择要修改的服装，谢谢.");
    EXPECT_EQ(dialogs->shown[1].text, "请选择要删除的服装，谢谢.");
    dialogs->shown.clear();

    // Starting an add enables the confirm button and puts the wardrobe into mode 1.
    panel.N01Click();
    EXPECT_TRUE(panel.bscon->isEnabled());
    EXPECT_EQ(wardrobe.HomeMadeEditMode, 1);
    // Missing choices, in order; a chooser pick that does not exist is not taken.
    panel.bsconClick();
    // A chooser result that names a file which does not exist leaves the model field empty.
    dialogs->files = {dir.filePath("missing.mz")};
    panel.bsFileClick();
    EXPECT_TRUE(panel.tfile->text().isEmpty());
    dialogs->files = {model(2)};
    panel.bsFileClick();
    panel.bsconClick();
    dialogs->files = {texture(2)};
    panel.bsImageClick();
    panel.bsconClick();
    std::vector<QString> texts;
    // Only the warnings are gathered; file-chooser calls are recorded under the caption `"Open
    // file"`.
    for (const auto& s : dialogs->shown)
        if (s.caption == "提示") texts.push_back(s.text);
    EXPECT_EQ(texts, (std::vector<QString>{"请选择模型文件.", "请选择贴图文件.", "请选择显示文件."}));
    for (const auto& s : dialogs->shown)
        if (s.caption == "Open file") EXPECT_TRUE(s.text.isEmpty() || s.text.endsWith(".mz"));
    dialogs->files = {icon(2)};
    panel.bsIconClick();
    // Image type index 1 is stored as the record's mode 1.
    panel.cImageType->setCurrentIndex(1);
    panel.bsconClick();
    EXPECT_EQ(panel.chCloth->count(), 1);
    EXPECT_TRUE(scene.sCloth(1).visible());
    EXPECT_EQ(wardrobe.record(0).mode, 1);
    // A successful confirm disables the controls again and clears the fields.
    EXPECT_FALSE(panel.bscon->isEnabled());
    EXPECT_TRUE(panel.tfile->text().isEmpty());

    // Changing it: the fields come back from the record.
    panel.chCloth->setCurrentRow(0);
    panel.N02Click();
    EXPECT_EQ(panel.tfile->text(), model(2));
    EXPECT_EQ(panel.cImageType->currentIndex(), 1);
    EXPECT_EQ(wardrobe.HomeMadeEditMode, 2);
    // Deleting it ends the change.
    panel.N03Click();
    EXPECT_EQ(panel.chCloth->count(), 0);
    EXPECT_FALSE(scene.sCloth(1).visible());
    EXPECT_FALSE(panel.bscon->isEnabled());
}

int main(int argc, char** argv) {
    // The `QApplication` must exist before the panel's widgets are created.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
