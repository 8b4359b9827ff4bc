/*
 * Tests the PersonStore functions that read and rewrite model/ini/humans.ini: appending, replacing
 * and deleting, the default person, a missing file, damaged counts, interrupted writes and values
 * with line breaks. Further tests cover how the catalog readers handle huge counts, and
 * PersonPicturePath. Each test starts with kThree written into a temporary program folder. Helpers
 * read back the raw bytes, the names as ReadPersons sees them, and any file named humans.ini.*
 * beside the store, which is what a write leaves behind when it stops before its rename. TearDown
 * clears the before-rename hook so a hook that throws or exits cannot reach a later test.
 */
#include "catalog/CatalogFiles.h"
#include "person/PersonStore.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirra;

namespace {

// Three persons; the second carries a key no reader knows.
const char* kThree =
    "[count]\ncount=3\ndefault=Bea\n"
    "[human1]\nname=Ann\nsex=2\nheadinfo=0\nhairinfo=bob\nbodyinfo=model\\3ds\\woman.jpg\nhigh=165\nheight=52\ntype=2\n"
    "ItemsCount=2\nitem1=1650\nitem2=80.5\n"
    "[human2]\nname=Bea\nsex=2\nheadinfo=tmp77\nhairinfo=long\nbodyinfo=model\\3ds\\woman.jpg\nhigh=172\nheight=58\ntype=2\n"
    "ItemsCount=1\nitem1=1720\nnote=keep me\n"
    "[human3]\nname=Carl\nsex=1\nheadinfo=3\nhairinfo=short\nbodyinfo=model\\3ds\\man.jpg\nhigh=181\nheight=77\ntype=1\n"
    "ItemsCount=3\nitem1=1810\nitem2=95\nitem3=101.25\n";

class PersonStore : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(home.path());
        write(kThree);
    }
    void TearDown() override {
        // The hook is cleared before the folder, so no hook runs against a cleared program folder.
        SetPersonStoreBeforeRenameHook({});
        SetProgramFolder({});
    }
    void write(const QByteArray& text) {
        QDir().mkpath(home.filePath("model/ini"));
        QFile f(store());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString store() const { return home.filePath("model/ini/humans.ini"); }
    QByteArray bytes() const {
        QFile f(store());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList names() const {
        QStringList out;
        for (const THuman& h : ReadPersons()) out << h.name;
        return out;
    }
    // Matches temporary files such as humans.ini.xyz beside the store. An empty list means no
    // write left one behind.
    QStringList strays() const { return QDir(home.filePath("model/ini")).entryList({"humans.ini.*"}, QDir::Files); }

    QTemporaryDir home;
};

// Builds a male record whose head key is tmp5. Measures are numbered from 1 in the order given,
// and measureCount matches them: {1900, 99.5} becomes (1, 1900), (2, 99.5).
THuman person(const QString& name, int height, int weight, std::vector<double> measures) {
    THuman h;
    h.name = name;
    h.sex = 1;
    h.headKey = "tmp5";
    h.hairKey = "crew";
    h.bodyTexture = "model\\3ds\\man.jpg";
    h.height = height;
    h.weight = weight;
    h.model = 1;
    h.measureCount = int(measures.size());
    for (size_t i = 0; i < measures.size(); ++i) h.measures.emplace_back(int(i) + 1, measures[i]);
    return h;
}

}  // namespace

// AppendPerson adds Dan as the fourth record with every field, including height and weight.
TEST_F(PersonStore, AppendAndReplaceWriteTheWholeRecord) {
    AppendPerson(person("Dan", 190, 88, {1900, 99.5}));
    auto persons = ReadPersons();
    ASSERT_EQ(persons.size(), 4u);
    EXPECT_EQ(persons[3].name, "Dan");
    EXPECT_EQ(persons[3].headKey, "tmp5");
    EXPECT_EQ(persons[3].height, 190);  // the wizard's height and weight are stored
    EXPECT_EQ(persons[3].weight, 88);
    ASSERT_EQ(persons[3].measures.size(), 2u);
    EXPECT_DOUBLE_EQ(persons[3].measures[1].second, 99.5);

    // Bea becomes a shorter record: her stale third measure goes, the key no reader knows stays,
    // a weight of 0 keeps the stored one.
    THuman bea = persons[1];
    bea.name = "Bea two";
    bea.height = 170;
    bea.weight = 0;
    bea.measures = {{1, 1700}};
    bea.measureCount = 1;
    // Gives human2 stale item2 and item3 keys, so the test can see that replacing with one measure
    // removes every item key above the new count.
    write(bytes().replace("item1=1720\n", "item1=1720\nitem2=9\nitem3=9\n"));
    // ReplacePerson takes the 1-based section number, so 2 writes human2.
    ReplacePerson(2, bea);
    IniFile ini(store());
    EXPECT_EQ(ini.readString("human2", "name"), "Bea two");
    // The store keeps height under "high" and weight under "height": 170 is the new height, and 58
    // is the stored weight that a weight of 0 left alone.
    EXPECT_EQ(ini.readInteger("human2", "high"), 170);
    EXPECT_EQ(ini.readInteger("human2", "height"), 58);
    EXPECT_EQ(ini.readInteger("human2", "ItemsCount"), 1);
    EXPECT_FALSE(ini.valueExists("human2", "item2"));
    EXPECT_FALSE(ini.valueExists("human2", "item3"));
    EXPECT_EQ(ini.readString("human2", "note"), "keep me");
    // Replacing changes no count: the four persons from the append remain.
    EXPECT_EQ(ini.readInteger("count", "count"), 4);
    EXPECT_EQ(names(), QStringList({"Ann", "Bea two", "Carl", "Dan"}));
}

TEST_F(PersonStore, DeleteMovesLaterSectionsWhole) {
    struct Case {
        int index;
        QStringList left;
    };
    // Each case deletes one 0-based index from a fresh store. Later sections move down, human3
    // disappears and the count drops to 2. The default name stays "Bea" even when Bea herself is
    // deleted.
    for (const Case& c : {Case{1, {"Ann", "Carl"}}, Case{2, {"Ann", "Bea"}}, Case{0, {"Bea", "Carl"}}}) {
        SCOPED_TRACE(c.index);
        write(kThree);
        ASSERT_TRUE(DeletePersonAt(c.index));
        EXPECT_EQ(names(), c.left);
        IniFile ini(store());
        EXPECT_EQ(ini.readInteger("count", "count"), 2);
        EXPECT_EQ(ini.readString("count", "default"), "Bea");
        EXPECT_FALSE(ini.sectionExists("human3"));
        EXPECT_TRUE(strays().isEmpty());
    }
    // Deleting the first person: Bea and Carl move down with every key, height and weight included.
    write(kThree);
    ASSERT_TRUE(DeletePersonAt(0));
    IniFile ini(store());
    // Bea's old section is now human1, with every key in its original order, including the "note"
    // key that no reader knows.
    EXPECT_EQ(ini.keys("human1"), QStringList({"name", "sex", "headinfo", "hairinfo", "bodyinfo", "high", "height", "type",
                                               "ItemsCount", "item1", "note"}));
    EXPECT_EQ(ini.readString("human1", "note"), "keep me");
    EXPECT_EQ(ini.readInteger("human1", "high"), 172);
    EXPECT_EQ(ini.readInteger("human2", "height"), 77);
    EXPECT_EQ(ini.readString("human2", "item3"), "101.25");

    const QByteArray before = bytes();
    // After the last delete only two persons remain, so index 2 is out of range, like -1 and 100.
    // Each call must return false and leave the file byte for byte as it was.
    for (int index : {-1, 2, 100}) EXPECT_FALSE(DeletePersonAt(index)) << index;
    EXPECT_EQ(bytes(), before);
}

TEST_F(PersonStore, DefaultPerson) {
    EXPECT_EQ(DefaultPersonName(), "Bea");
    // Changing the default name changes no person and no order.
    SetDefaultPersonName("Carl");
    EXPECT_EQ(DefaultPersonName(), "Carl");
    EXPECT_EQ(names(), QStringList({"Ann", "Bea", "Carl"}));

    // No person named "default": saving the current person appends one; the next save finds it.
    EXPECT_EQ(SaveAsDefaultPerson(person("whoever", 177, 70, {1770})), 4);
    EXPECT_EQ(SaveAsDefaultPerson(person("again", 178, 71, {1780, 90})), 4);
    const auto persons = ReadPersons();
    ASSERT_EQ(persons.size(), 4u);
    EXPECT_EQ(persons[1].name, "Bea");  // the second person is not overwritten
    EXPECT_EQ(persons[1].height, 172);
    EXPECT_EQ(persons[3].name, "default");
    EXPECT_EQ(persons[3].height, 178);
    EXPECT_EQ(persons[3].weight, 71);
    EXPECT_EQ(persons[3].measures.size(), 2u);
    // With the "default" record present, DefaultSlotPerson returns its number and adds nothing.
    EXPECT_EQ(DefaultSlotPerson(person("x", 1, 1, {})), 4);
    EXPECT_EQ(ReadPersons().size(), 4u);
    // Saving to the "default" record leaves the default-name key alone.
    EXPECT_EQ(DefaultPersonName(), "Carl");
}

TEST_F(PersonStore, MissingStoreShowsOneStandardPersonThatTheFirstAppendReplaces) {
    // With no store file, ReadPersons returns one person named "standard". The first append
    // replaces it instead of adding after it.
    QFile::remove(store());
    ASSERT_EQ(names(), QStringList({"standard"}));
    AppendPerson(person("Eve", 160, 50, {}));
    EXPECT_EQ(names(), QStringList({"Eve"}));
    AppendPerson(person("Fay", 161, 51, {}));
    EXPECT_EQ(names(), QStringList({"Eve", "Fay"}));
}

TEST_F(PersonStore, DamagedCountsAreBoundedByWhatTheStoreHolds) {
    // Both the person count and Carl's measure count are set to 999999999.
    write(QByteArray(kThree).replace("count=3", "count=999999999").replace("ItemsCount=3", "ItemsCount=999999999"));
    const auto persons = ReadPersons();
    // Reading stops at the three sections that exist, and Carl's measures stay bounded, with
    // measureCount set to the number actually read.
    ASSERT_EQ(persons.size(), 3u);
    EXPECT_LE(persons[2].measures.size(), 20u);
    EXPECT_EQ(persons[2].measureCount, int(persons[2].measures.size()));
    // Delete and append work from the bounded count, so the store is written back with count=2 and
    // then 3.
    ASSERT_TRUE(DeletePersonAt(0));
    EXPECT_EQ(names(), QStringList({"Bea", "Carl"}));
    EXPECT_EQ(IniFile(store()).readInteger("count", "count"), 2);
    AppendPerson(person("Dan", 190, 88, {}));
    EXPECT_EQ(names(), QStringList({"Bea", "Carl", "Dan"}));

    // A count above the sections present stops at the last one; a smaller count still rules.
    write(QByteArray(kThree).replace("count=3", "count=5"));
    EXPECT_EQ(names(), QStringList({"Ann", "Bea", "Carl"}));
    write(QByteArray(kThree).replace("count=3", "count=2"));
    EXPECT_EQ(names(), QStringList({"Ann", "Bea"}));
}

TEST_F(PersonStore, DamagedCountsInTheCatalogReaders) {
    auto put = [this](const QString& rel, const QByteArray& text) {
        QDir().mkpath(QFileInfo(home.filePath(rel)).absolutePath());
        QFile f(home.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // One huge value is used for every count and sub-count, so any reader that trusts a count
    // would try to read almost a billion entries.
    const QByteArray huge = "999999999";
    put("cloths/cloths.ini", "[count]\ncount=" + huge + "\n[cloth1]\nkeyname=a\nimagecount=" + huge + "\nsourcecount=" + huge +
                                 "\nSizeCount=" + huge + "\nSize1_ConsCount=" + huge + "\nDeptCount=" + huge + "\nItemsCount=" + huge +
                                 "\nrender=1\nrender_color_count=" + huge + "\n");
    put("hair/Hair.ini", "[count]\ncount=" + huge + "\n[hair1]\nkeyname=h\n");
    put("Peishi/Peishi.ini", "[count]\ncount=" + huge + "\n[Peishi1]\nkeyname=p\n");
    put("Peishi/Peishitype.ini", "[item]\ncount=" + huge + "\nitem0=a\nloc0=b\n");
    put("head/head.ini", "[count]\ncount=" + huge + "\n[head1]\nkeyname=0\n");
    put("cloths/diy/female/cloths.ini", "[count]\ncount=" + huge + "\n[cloth1]\nkeyname=d\nimagecount=" + huge + "\n");
    put("model/ini/models.ini", "[type]\ncount=" + huge + "\ntype1=a\n[type1]\nsex=1\n");
    put("model/ini/caculate.ini", "[type]\ncount=" + huge + "\ntype1=a\n");
    put("model/ini/female.ini", "[models]\ncount=" + huge + "\n[depart]\ncount=" + huge + "\n[Items]\ncount=" + huge +
                                    "\n[item1_1]\nname=h\ndiscount=" + huge + "\n");
    const auto garments = ReadGarmentCatalog();
    ASSERT_EQ(garments.size(), 1u);
    // The bound of 200 only requires that no list grew anywhere near the huge count.
    EXPECT_LT(garments[0].images.size() + garments[0].sources.size() + garments[0].sizes.size() + garments[0].depts.size() +
                  garments[0].items.size() + garments[0].renderColors.size(),
              200u);
    EXPECT_EQ(ReadHairCatalog().size(), 1u);
    EXPECT_EQ(ReadAccessoryCatalog().size(), 1u);
    EXPECT_LT(ReadAccessoryCategories().size(), 10u);
    EXPECT_EQ(ReadHeadCatalog().size(), 1u);
    // Sex 2 reads the cloths/diy/female catalog written above.
    const auto diy = ReadHomeMadeCatalog(2);
    ASSERT_EQ(diy.size(), 1u);
    EXPECT_LT(diy[0].images.size(), 10u);
    EXPECT_LT(ReadModels({}).size(), 10u);
    EXPECT_LT(ReadBodyKinds().size(), 10u);
    const auto classes = ReadBodyModels();
    ASSERT_LT(classes.size(), 10u);
    for (const TModelClass& c : classes) {
        EXPECT_LT(c.items.size(), 10u);
        EXPECT_LT(c.departments.size(), 10u);
        for (const tItemClass& i : c.items) EXPECT_LT(i.disList.size(), 10u);
    }

    // A damaged garment descriptor does not run the builder away either.
    put("cloths/favorite/g.mz", "x");
    put("cloths/favorite/g.ini", "[cloth]\nimagecount=" + huge + "\nsourcecount=" + huge + "\nSizeCount=" + huge +
                                     "\nrender=1\nrender_color_count=" + huge + "\n[depart]\ncount=" + huge + "\n[items]\ncount=" +
                                     huge + "\n");
    BuildGarmentCatalog();
    EXPECT_EQ(ReadGarmentCatalog().size(), 1u);
}

TEST_F(PersonStore, AFailedOrInterruptedWriteLeavesTheOldStoreWhole) {
    const QByteArray before = bytes();
    // A failure between writing the new file and renaming it: the old file stays, nothing is left.
    SetPersonStoreBeforeRenameHook([](const QString&) { throw std::runtime_error("disk gone"); });
    EXPECT_THROW(DeletePersonAt(1), std::runtime_error);
    EXPECT_THROW(AppendPerson(person("Dan", 190, 88, {})), std::runtime_error);
    EXPECT_EQ(bytes(), before);
    EXPECT_TRUE(strays().isEmpty());
    SetPersonStoreBeforeRenameHook({});

    // The process dies there: the whole new file lies beside the old one, which is untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit skips destructors and atexit handlers. The temporary file therefore stays, and the
        // child's copy of the QTemporaryDir does not delete the test folder.
        SetPersonStoreBeforeRenameHook([](const QString&) { _exit(0); });
        DeletePersonAt(0);
        // Reached only if the hook never ran. The parent then sees exit status 1 and fails.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(bytes(), before);
    // Exactly one temporary file is left, holding the finished new contents beside the untouched
    // old store.
    ASSERT_EQ(strays().size(), 1);
    EXPECT_EQ(names(), QStringList({"Ann", "Bea", "Carl"}));
    // The leftover does not disturb the next change.
    ASSERT_TRUE(DeletePersonAt(0));
    EXPECT_EQ(names(), QStringList({"Bea", "Carl"}));
}

TEST_F(PersonStore, ValuesStayOneLineAndKeepTheirText) {
    // A line break in a name becomes a space, so the text after it cannot start a section or a
    // key. Quotes and surrounding blanks are kept as written.
    AppendPerson(person("Evil\n[human1]\nname=Mallory", 170, 60, {}));
    AppendPerson(person("\"quoted\"", 170, 60, {}));
    AppendPerson(person(" padded ", 170, 60, {}));
    EXPECT_EQ(names(), QStringList({"Ann", "Bea", "Carl", "Evil [human1] name=Mallory", "\"quoted\"", " padded "}));
}

TEST(PersonPicture, FolderByHeadKindAndSex) {
    struct Case {
        const char* head;
        int sex;
        const char* path;
    };
    // Head keys starting with lowercase "tmp" use Head\person for either sex. Any other key uses
    // Head\male for sex 1 and Head\female for sex 2, so "Tmp1" goes to Head\male.
    for (const Case& c : {Case{"tmp123", 1, "Head\\person\\tmp123.bmp"}, Case{"tmp9", 2, "Head\\person\\tmp9.bmp"},
                          Case{"3", 2, "Head\\female\\3.bmp"}, Case{"3", 1, "Head\\male\\3.bmp"}, Case{"Tmp1", 1, "Head\\male\\Tmp1.bmp"}}) {
        THuman h;
        h.headKey = c.head;
        h.sex = c.sex;
        EXPECT_EQ(PersonPicturePath(h), c.path);
    }
}
