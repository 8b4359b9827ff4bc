/*
 * Tests PersonWizard, the five-page panel that creates or modifies a person: name, body type, body
 * details, face and hairstyle. The record is written when bOver is clicked. The wizard reaches the
 * main window only through PersonWizardHost callbacks. FakeMain fills those callbacks, keeps the
 * person "on show", and records the bodies, persons and hairstyles asked for. Its head-editor
 * callback calls b4_2Click, which is how the face step hands control back to the wizard. Tests
 * drive the buttons and check the current page, the dialogs recorded, the signals and the
 * humans.ini keys after finishing.
 */
#include "catalog/CatalogFiles.h"
#include "person/PersonStore.h"
#include "person/PersonWizard.h"
#include "platform/DialogService.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Ann is the default (sex 2) and has no height or weight keys. Carl is sex 1 with body type 3.
const char* kStore =
    "[count]\ncount=2\ndefault=Ann\n"
    "[human1]\nname=Ann\nsex=2\nheadinfo=0\nhairinfo=f1\ntype=2\nItemsCount=0\n"
    "[human2]\nname=Carl\nsex=1\nheadinfo=3\nhairinfo=m1\nhigh=181\nheight=77\ntype=3\nItemsCount=0\n";

// The main window as the wizard sees it: a person on show, body models, sliders, a head editor
// that finishes at once, hairstyles.
struct FakeMain {
    // The person the host reports as on show. loadPerson and loadBody replace parts of it, as the
    // main window would.
    THuman shown;
    std::vector<int> bodiesLoaded, personsLoaded, hairsWorn;
    int headEditorOpened = 0;
    bool slidersShown = false;
    std::function<void()> onHeadEditor;

    // Every callback captures `this`, so this object must outlive the wizard. The fixture declares
    // `main` before `wizard` and resets the wizard first.
    PersonWizardHost host() {
        PersonWizardHost h;
        h.currentPerson = [this] { return shown; };
        h.loadPerson = [this](int n) {
            personsLoaded.push_back(n);
            // The host receives 1-based person numbers, so ModifyPerson(1) arrives here as 2 and
            // loads Carl.
            shown = ReadPersons().at(size_t(n - 1));
        };
        h.showBodySliders = [this](bool s, BodySliderLayout) { slidersShown = s; };
        // Three numbered slider values, which the wizard stores as item1 to item3 with
        // ItemsCount=3.
        h.sliderValues = [] { return std::vector<std::pair<int, double>>{{1, 1802}, {2, 975}, {3, 800}}; };
        // Height 170 and weight 62, stored as high=170 and height=62.
        h.bodyMeasures = [] { return std::pair{170, 62}; };
        // Rows 1 to 4 alternate sex 1, 2, 1, 2, so each sex has two rows, and VBody lists only
        // those of the person's sex.
        h.modelRows = [] {
            std::vector<TModelInstant> rows(4);
            const int sexes[] = {1, 2, 1, 2};
            for (int i = 0; i < 4; ++i) {
                rows[size_t(i)].row = i + 1;
                rows[size_t(i)].sex = sexes[i];
                rows[size_t(i)].caption = QStringLiteral("体型%1").arg(i + 1);
            }
            return rows;
        };
        h.loadBody = [this](int row) {
            bodiesLoaded.push_back(row);
            shown.model = row;
            // Matches modelRows: odd rows are male and even rows female, so loading a row also
            // sets the person's sex.
            shown.sex = row % 2 == 1 ? 1 : 2;
            return true;
        };
        // Counts every opening, then runs onHeadEditor, which may finish the face at once and move
        // the wizard on.
        h.openHeadEditor = [this] {
            ++headEditorOpened;
            if (onHeadEditor) onHeadEditor();
        };
        h.hairstyles = [] {
            std::vector<std::pair<int, THair>> out;
            // Tiles 0 to 3 alternate male and female, so in the female list f2 is tile 3.
            const std::pair<const char*, int> hairs[] = {{"m1", 1}, {"f1", 2}, {"m2", 1}, {"f2", 2}};
            for (int i = 0; i < 4; ++i) {
                THair hair;
                hair.keyname = QString::fromLatin1(hairs[i].first);
                hair.sex = hairs[i].second;
                hair.caption = hair.keyname;
                out.emplace_back(i, hair);
            }
            return out;
        };
        h.wearHair = [this](int tile) { hairsWorn.push_back(tile); };
        return h;
    }
};

class PersonWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program folder is set before the store is written, because both the store helpers
        // and the wizard resolve humans.ini through it.
        SetProgramFolder(home.path());
        dialogs = RecordingDialogService::installFresh();
        writeStore(kStore);
        // A standard male on show.
        main.shown.sex = 1;
        main.shown.model = 1;
        main.shown.name = QStringLiteral("standard");
        main.shown.standard = 1;
        main.shown.hairKey = QStringLiteral("m1");
        // The head editor finishes a face and hands back to the wizard, as the main window does.
        main.onHeadEditor = [this] {
            main.shown.headKey = QStringLiteral("tmp42");
            main.shown.bodyTexture = QStringLiteral("res\\skin42.bmp");
            wizard->b4_2Click();
        };
        page.resize(360, 620);
        // The wizard takes its host callbacks by value when it is constructed, so `main` is
        // configured first.
        wizard = std::make_unique<PersonWizard>(main.host(), &page);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    void TearDown() override {
        // The wizard goes first, while the dialog service and program folder it may still use are
        // intact.
        wizard.reset();
        DialogService::install(nullptr);
        SetProgramFolder({});
    }
    void writeStore(const QByteArray& text) {
        QDir().mkpath(home.filePath("model/ini"));
        QFile f(home.filePath("model/ini/humans.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray storeBytes() {
        // Reads through PersonStorePath, the same path the wizard writes.
        QFile f(PersonStorePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString key(const QString& section, const QString& k) { return IniFile(PersonStorePath()).readString(section, k, "<none>"); }
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    QStringList lastMessages() {
        QStringList out;
        for (const ShownMessage& m : dialogs->shown) out << m.text;
        return out;
    }
    void grab(const QString& name) {
        // Screenshots are saved only when MIRRA_WIZARD_PNG names a folder, and otherwise nothing
        // is written.
        const QByteArray dir = qgetenv("MIRRA_WIZARD_PNG");
        if (!dir.isEmpty()) page.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    }

    QTemporaryDir home;
    RecordingDialogService* dialogs = nullptr;
    FakeMain main;
    QWidget page;
    std::unique_ptr<PersonWizard> wizard;
};

}  // namespace

TEST_F(PersonWizardTest, PagesCarryTheirHeadingsAndNamedControls) {
    // Opening the wizard for a new person shows the panel with an empty name and both sex buttons.
    wizard->bCreatePersonClick();
    EXPECT_EQ(wizard->Pnlnew->objectName(), "Pnlnew");
    EXPECT_EQ(wizard->PcNew->count(), 5);
    // The pages are switched only by the wizard's buttons, so the tab bar stays hidden.
    EXPECT_FALSE(wizard->PcNew->tabBar()->isVisible());
    const char* headings[] = {"第一步：名字", "第二步：选择体型", "第二步：体型详细参数设置", "第三步：头像编辑", "第四步：发型调整"};
    for (int i = 0; i < 5; ++i) {
        QStringList texts;
        for (QLabel* l : wizard->PcNew->widget(i)->findChildren<QLabel*>()) texts << l->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(headings[i]))) << i;
    }
    const std::pair<const char*, const char*> buttons[] = {
        {"b1_2", "下一步"}, {"b2_1", "上一步"}, {"b2_2", "下一步"}, {"b3_1", "上一步"}, {"b3_2", "下一步"},
        {"b4_1", "上一步"}, {"b4_2", "下一步"}, {"bsSkinSpeedButton27", "上一步"}, {"bOver", "完成"}, {"bBMI", "身材测算"}};
    for (const auto& [name, text] : buttons) {
        auto* b = wizard->Pnlnew->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8(text)) << name;
    }
    EXPECT_EQ(wizard->Pnlnew->findChild<QLineEdit*>("EdtName"), wizard->EdtName);
    EXPECT_EQ(wizard->cDefault->text(), "设置为默认人物");
    EXPECT_EQ(wizard->cSex->button(0)->text(), "女性");
    EXPECT_EQ(wizard->cSex->button(1)->text(), "男性");
    EXPECT_TRUE(wizard->cSex->button(0)->isVisible());
    EXPECT_TRUE(wizard->bBMI->isVisible());
    EXPECT_EQ(wizard->PnlnewCaption->text(), "新建人物");
    EXPECT_TRUE(wizard->EdtName->text().isEmpty());
    EXPECT_TRUE(wizard->Pnlnew->isVisible());
}

// Five steps and "完成": a woman made while a man is shown gets a woman's body and lands in the
// store with every key, as the default person.
TEST_F(PersonWizardTest, NewPersonEndToEnd) {
    QSignalSpy changed(wizard.get(), &PersonWizard::personsChanged);
    wizard->bCreatePersonClick();
    grab("page0");
    QTest::keyClicks(wizard->EdtName, "Dora");
    // No sex is chosen, yet the wizard skips page 1 and loads row 2, the first female row,
    // although a man is on show.
    click(wizard->b1_2);
    EXPECT_TRUE(dialogs->shown.empty()) << lastMessages().join("|").toStdString();
    EXPECT_EQ(wizard->PcNew->currentIndex(), 2);
    EXPECT_EQ(main.bodiesLoaded, std::vector<int>{2});
    EXPECT_TRUE(main.slidersShown);
    EXPECT_EQ(wizard->VBody->count(), 2);  // the female rows
    grab("page2");

    // Going to the face hides the sliders. The editor hands back at once via b4_2Click, so the
    // wizard ends on page 4.
    click(wizard->b3_2);  // the face step; the head editor finishes at once and hands back
    EXPECT_EQ(main.headEditorOpened, 1);
    EXPECT_FALSE(main.slidersShown);
    ASSERT_EQ(wizard->PcNew->currentIndex(), 4);
    ASSERT_EQ(wizard->VHair->count(), 2);  // f1, f2
    EXPECT_TRUE(wizard->PnlChHair->isVisible());
    // The hairstyle panel sits 5 pixels below the wizard panel's bottom edge.
    EXPECT_EQ(wizard->PnlChHair->y(), wizard->Pnlnew->geometry().bottom() + 1 + 5);
    wizard->VHairImageSelect(1);
    // The second female hairstyle is f2, which is tile 3 in the host's list.
    EXPECT_EQ(main.hairsWorn, std::vector<int>{3});
    wizard->cDefault->setChecked(true);
    grab("page4");

    click(wizard->bOver);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(wizard->Pnlnew->isVisible());
    EXPECT_FALSE(wizard->PnlChHair->isVisible());
    // Dora is appended as the third person. Her head key and skin come from the editor callback,
    // the items from the sliders, and high and height from bodyMeasures.
    EXPECT_EQ(key("count", "count"), "3");
    EXPECT_EQ(key("count", "default"), "Dora");
    const std::pair<const char*, const char*> keys[] = {
        {"name", "Dora"}, {"sex", "2"}, {"headinfo", "tmp42"}, {"hairinfo", "f2"}, {"bodyinfo", "res\\skin42.bmp"},
        {"type", "2"}, {"ItemsCount", "3"}, {"item1", "1802"}, {"item2", "975"}, {"item3", "800"}, {"high", "170"}, {"height", "62"}};
    for (const auto& [k, v] : keys) EXPECT_EQ(key("human3", k), QString::fromUtf8(v)) << k;
    // Reloaded as the program reads it.
    const std::vector<THuman> persons = ReadPersons();
    ASSERT_EQ(persons.size(), 3u);
    EXPECT_EQ(persons[2].name, "Dora");
    EXPECT_EQ(persons[2].measures.size(), 3u);
    EXPECT_EQ(persons[2].measures[1].second, 975);
    EXPECT_EQ(key("human1", "name"), "Ann");
}

TEST_F(PersonWizardTest, NameStepRefusesEmptyAndDuplicateNames) {
    struct Case {
        const char* name;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"", "名字不能为空，谢谢."},
        {"   ", "名字不能为空，谢谢."},
        {"Ann", "名字重复，请重新输入，谢谢."},
        {"ann", nullptr},   // names compare exactly
        {"Ann ", nullptr},  // a trailing blank is another name
    };
    // Each case reopens the wizard, which returns it to page 0 before the name is checked.
    for (const Case& c : cases) {
        dialogs->shown.clear();
        wizard->bCreatePersonClick();
        wizard->EdtName->setText(QString::fromUtf8(c.name));
        click(wizard->b1_2);
        if (c.message) {
            ASSERT_EQ(dialogs->shown.size(), 1u) << c.name;
            EXPECT_EQ(dialogs->shown[0].text, QString::fromUtf8(c.message));
            EXPECT_TRUE(dialogs->shown[0].caption.isEmpty());
            EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Information);
            // A refused name keeps the wizard on the name page, behind an information message with
            // no caption.
            EXPECT_EQ(wizard->PcNew->currentIndex(), 0) << c.name;
        } else {
            EXPECT_TRUE(dialogs->shown.empty()) << c.name;
            EXPECT_EQ(wizard->PcNew->currentIndex(), 2) << c.name;
            EXPECT_EQ(wizard->person().name, QString::fromUtf8(c.name));
        }
    }
    // A trailing blank survives the store.
    wizard->b3_2Click();
    ASSERT_TRUE(wizard->bOverClick());
    EXPECT_EQ(ReadPersons().back().name, "Ann ");
}

// "修改" keeps the number it opened with even when the person on show changes meanwhile (a port
// message loading another person), and keeps the sex's body already on show.
TEST_F(PersonWizardTest, ModifyWritesTheNumberItOpenedWith) {
    // ModifyPerson takes a 0-based index: 1 is Carl, loaded as person 2.
    wizard->ModifyPerson(1);
    EXPECT_EQ(main.personsLoaded, std::vector<int>{2});
    EXPECT_EQ(wizard->PnlnewCaption->text(), "修改人物");
    EXPECT_EQ(wizard->EdtName->text(), "Carl");
    EXPECT_EQ(wizard->cSex->checkedId(), 1);
    EXPECT_FALSE(wizard->cDefault->isChecked());
    // Carl keeps his own name, and the duplicate test does not count him against himself.
    click(wizard->b1_2);  // unchanged name passes the duplicate test
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(main.bodiesLoaded.empty());  // his own row 3 stays
    main.onHeadEditor = [this] {
        // This models a port message that loads Ann while the face is being made, so the person on
        // show is no longer Carl.
        main.personsLoaded.push_back(1);  // the port loads Ann while the face is made
        main.shown = ReadPersons()[0];
        main.shown.headKey = QStringLiteral("tmp7");
        wizard->b4_2Click();
    };
    click(wizard->b3_2);
    ASSERT_EQ(wizard->PcNew->currentIndex(), 4);
    // The male hairstyles are still listed, so the wizard uses the sex of the person it opened and
    // not the one now on show.
    EXPECT_EQ(wizard->VHair->count(), 2);  // m1, m2
    wizard->VHairImageSelect(1);
    ASSERT_TRUE(wizard->bOverClick());
    EXPECT_EQ(key("count", "count"), "2");
    EXPECT_EQ(key("human2", "name"), "Carl");
    EXPECT_EQ(key("human2", "sex"), "1");
    EXPECT_EQ(key("human2", "type"), "3");
    EXPECT_EQ(key("human2", "hairinfo"), "m2");
    // Carl is written back to section 2 with three slider items, while Ann's section and the
    // default stay as they were.
    EXPECT_EQ(key("human2", "ItemsCount"), "3");
    EXPECT_EQ(key("human1", "name"), "Ann");
    EXPECT_EQ(key("human1", "hairinfo"), "f1");
    EXPECT_EQ(key("count", "default"), "Ann");
}

TEST_F(PersonWizardTest, ModifyRefusedWhenThePersonWasReplacedMeanwhile) {
    // Two changes made between opening Carl and finishing: section 2 is replaced by another
    // person, or Ann is deleted so that section 2 no longer exists.
    const std::function<void()> meanwhile[] = {
        [] {
            THuman zoe;
            zoe.name = QStringLiteral("Zoe");
            ReplacePerson(2, zoe);
        },
        [] { DeletePersonAt(0); },  // Carl moves to number 1, number 2 is gone
    };
    for (const auto& change : meanwhile) {
        // Each pass starts from a fresh store and ends with closeWizard, so the next pass reopens
        // the wizard cleanly.
        writeStore(kStore);
        dialogs->shown.clear();
        QSignalSpy changed(wizard.get(), &PersonWizard::personsChanged);
        wizard->ModifyPerson(1);
        click(wizard->b1_2);
        click(wizard->b3_2);
        change();
        const QByteArray before = storeBytes();
        // Finishing must fail, write nothing and emit no signal, and it must explain this in a
        // message.
        EXPECT_FALSE(wizard->bOverClick());
        EXPECT_EQ(storeBytes(), before);
        EXPECT_EQ(changed.count(), 0);
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_EQ(dialogs->shown.back().text, "要修改的人物已被删除或替换，修改没有保存.");
        EXPECT_TRUE(wizard->Pnlnew->isVisible());  // left open on its page
        wizard->closeWizard();
    }
}

TEST_F(PersonWizardTest, DefaultPersonFollowsTheBox) {
    struct Case {
        int index;
        const char* newName;
        bool box;
        const char* defaultAfter;
    } cases[] = {
        {0, "Ann", false, ""},      // the default changed with the box cleared: no default
        {0, "Anna", true, "Anna"},  // the default renamed stays the default
        {0, "Ann", true, "Ann"},
        {1, "Carl", true, "Carl"},
        {1, "Carl", false, "Ann"},
    };
    for (const Case& c : cases) {
        writeStore(kStore);
        wizard->ModifyPerson(c.index);
        // The box opens checked only for the person who is already the default.
        EXPECT_EQ(wizard->cDefault->isChecked(), c.index == 0);
        wizard->EdtName->setText(QString::fromUtf8(c.newName));
        wizard->cDefault->setChecked(c.box);
        click(wizard->b1_2);
        click(wizard->b3_2);
        ASSERT_TRUE(wizard->bOverClick()) << c.newName;
        EXPECT_EQ(key("count", "default"), QString::fromUtf8(c.defaultAfter)) << c.newName << c.box;
        EXPECT_EQ(key("human" + QString::number(c.index + 1), "name"), QString::fromUtf8(c.newName));
    }
}

TEST_F(PersonWizardTest, BackButtonsAndForeignFaceFinish) {
    // With no callback the editor never hands back, so the wizard waits on page 3.
    main.onHeadEditor = nullptr;  // the face is being made
    wizard->bCreatePersonClick();
    wizard->EdtName->setText("Eve");
    // b4_2Click only acts on the face page, so here, on page 0, it leaves the wizard where it is.
    wizard->b4_2Click();  // a face finished outside the face step does not move the wizard
    EXPECT_EQ(wizard->PcNew->currentIndex(), 0);
    click(wizard->b1_2);
    // Back from the details page returns to the name page, skipping page 1, and hides the sliders.
    click(wizard->b3_1);
    EXPECT_EQ(wizard->PcNew->currentIndex(), 0);
    EXPECT_FALSE(main.slidersShown);
    click(wizard->b1_2);
    click(wizard->b3_2);
    EXPECT_EQ(wizard->PcNew->currentIndex(), 3);
    grab("page3");
    // ChosenBodyType 0 counts as a chosen body, so going back shows no message and brings the
    // sliders back.
    click(wizard->b4_1);  // back to the body step: ChosenBodyType is 0
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(wizard->PcNew->currentIndex(), 2);
    EXPECT_TRUE(main.slidersShown);
    click(wizard->b3_2);
    click(wizard->b4_2);
    EXPECT_EQ(wizard->PcNew->currentIndex(), 4);
    click(wizard->bsSkinSpeedButton27);
    EXPECT_EQ(wizard->PcNew->currentIndex(), 3);
    EXPECT_FALSE(wizard->PnlChHair->isVisible());
    // The editor has opened three times: on each of the two moves to the face step, and again when
    // the hair page went back to it.
    EXPECT_EQ(main.headEditorOpened, 3);
    // -1 means no body chosen, so going back from the face now asks for one.
    wizard->ChosenBodyType = -1;
    click(wizard->b4_1);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "您尚未选择合适的体型，请选择.");
    // Closing abandons: nothing written.
    const QByteArray before = storeBytes();
    wizard->closeWizard();
    EXPECT_FALSE(wizard->Pnlnew->isVisible());
    // After closing, finishing returns false and leaves the store as it was.
    EXPECT_FALSE(wizard->bOverClick());
    EXPECT_EQ(storeBytes(), before);
}

int main(int argc, char** argv) {
    // The QApplication is created before Google Test parses argv, so that it can take its own
    // arguments out first.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
