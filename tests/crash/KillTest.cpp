// Kill test of the stores the program writes. For each store a child process (this program with
// "--writer") performs the store's write over and over and is killed with SIGKILL at a random
// moment; then every file of the store must parse and hold one whole version of its content: the
// one before or the one after a write, never a part or a mix. Pictures and textures made as new
// files must be whole wherever they appear under their own names.
//   MIRRA_KILL_COUNT     kills per store (default 50)
//   MIRRA_KILL_DELAY_US  longest wait before a kill, after the writer is ready (default 20000)

#include "catalog/CatalogFiles.h"
#include "catalog/Records.h"
#include "expression/ExpressionLibrary.h"
#include "expression/HeadModel.h"
#include "face/FaceMapping.h"
#include "face/FaceShape.h"
#include "face/SkinMatch.h"
#include "person/PersonStore.h"
#include "online/PackageInstaller.h"
#include "online/PackageWriter.h"
#include "platform/AtomicFile.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "stage/Outfits.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <sys/file.h>
#include <unistd.h>

namespace mirra {
namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
}

// Names of the files in `folder` with `suffix` (not the temporary files of a write under way).
QStringList Named(const QString& folder, const QString& suffix) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        if (name.endsWith(suffix, Qt::CaseInsensitive)) out << name;
    return out;
}

QImage Picture(int variant) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(variant % 2 ? Qt::darkCyan : Qt::darkYellow);
    for (int y = 0; y < image.height(); ++y) image.setPixel(y, y, qRgb(y * 5, 40, 200));
    return image;
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

THuman Person(int variant) {
    THuman p;
    p.name = variant % 2 ? QStringLiteral("苏珊") : QStringLiteral("Anna");
    p.sex = 2;
    p.headKey = QStringLiteral("head%1").arg(variant % 2);
    p.height = 160 + variant % 2;
    p.weight = 50;
    p.model = 1;
    for (int i = 0; i < 40; ++i) p.measures.push_back({i + 1, 10.5 + i + variant % 2});
    p.measureCount = int(p.measures.size());
    return p;
}

// A store: how its folder is first made, one write (`n` picks the content), and the check of what
// is on disk after a kill ("" when sound). Stores that replace a file alternate between two
// contents; the check compares the file with the first content and the two others, made the same
// way in reference folders.
struct Store {
    const char* name;
    std::function<void(int n)> write;
    std::function<void()> prepare;
    std::function<QString(const QString& folder, const QString& reference)> check;
};

// Toggles which of two pictures a folder holds (a rename, itself atomic), so that a rebuild of the
// catalog over it has a different content each time.
void Toggle(const QString& folder, const QString& suffix, int n) {
    const QString a = folder + QStringLiteral("/a") + suffix, b = folder + QStringLiteral("/b") + suffix;
    if (n % 2) QFile::rename(a, b); else QFile::rename(b, a);
}

QString OneOf(const QString& file, const QByteArray& bytes, const QList<QByteArray>& versions) {
    if (bytes.isEmpty() && !QFile::exists(file)) return file + QStringLiteral(": missing");
    for (const QByteArray& v : versions)
        if (bytes == v) return {};
    return file + QStringLiteral(": neither version (%1 bytes)").arg(bytes.size());
}

// Checks a file replaced by the store's write against the two versions of the reference folder.
QString Alternating(const QString& relative, const QString& folder, const QString& reference,
                    const std::function<bool(const QString&)>& parses) {
    const QString file = folder + u'/' + relative;
    const QByteArray bytes = ReadAll(file);
    if (!parses(file)) return file + QStringLiteral(": does not parse");
    return OneOf(file, bytes, {ReadAll(reference + QStringLiteral("/0/") + relative), ReadAll(reference + QStringLiteral("/a/") + relative),
                               ReadAll(reference + QStringLiteral("/b/") + relative)});
}

// Every file of `folder` named with `suffix` holds one of `versions`. The files are removed after
// the look, so that the folder does not fill up over many kills.
QString AllWhole(const QString& folder, const QString& suffix, const QList<QByteArray>& versions) {
    QString why;
    for (const QString& name : Named(folder, suffix)) {
        const QString path = folder + u'/' + name;
        if (why.isEmpty()) why = OneOf(path, ReadAll(path), versions);
        QFile::remove(path);
    }
    return why;
}

// The files of item "x1" in version v: a model (the marker), its icon and its description, large
// enough to be caught half moved.
std::vector<std::pair<QString, QByteArray>> ItemFiles(int v) {
    QByteArray model;
    for (int i = 0; i < 20000; ++i) model += "v " + QByteArray::number(i + v) + " 0 0\n";
    return {{QStringLiteral("x1.png"), Encoded(Picture(v), "PNG")},
            {QStringLiteral("x1.ini"), QByteArray("[cloth]\nCaption=x1 v") + QByteArray::number(v) + "\n"},
            {QStringLiteral("x1.mz"), model}};
}

bool IniParses(const QString& path) {
    IniFile ini(path);
    return !ini.sections().isEmpty();
}

std::vector<Store> Stores() {
    std::vector<Store> s;
    s.push_back({"humans.ini", [](int n) { ReplacePerson(1, Person(n)); }, [] { AppendPerson(Person(0)); },
                 [](const QString& f, const QString& r) {
                     return Alternating(QStringLiteral("model/ini/humans.ini"), f, r, [](const QString&) {
                         const auto persons = ReadPersons();
                         return persons.size() == 1 && persons[0].measures.size() == 40;
                     });
                 }});
    s.push_back({"head.ini",
                 [](int n) {
                     Toggle(ResolvePath(QStringLiteral("head/person")), QStringLiteral(".bmp"), n);
                     BuildHeadCatalog();
                 },
                 [] {
                     for (const char* name : {"head/female/f1.bmp", "head/male/m1.bmp", "head/person/a.bmp"})
                         Put(ResolvePath(QString::fromLatin1(name)), "x");
                     BuildHeadCatalog();
                 },
                 [](const QString& f, const QString& r) { return Alternating(QStringLiteral("head/head.ini"), f, r, IniParses); }});
    s.push_back({"Hair.ini (catalog)",
                 [](int n) {
                     Toggle(ResolvePath(QStringLiteral("hair/female")), QStringLiteral(".png"), n);
                     BuildHairCatalog();
                 },
                 [] {
                     for (int i = 0; i < 30; ++i) Put(ResolvePath(QStringLiteral("hair/male/h%1.png").arg(i)), "x");
                     Put(ResolvePath(QStringLiteral("hair/female/a.png")), "x");
                     BuildHairCatalog();
                 },
                 [](const QString& f, const QString& r) { return Alternating(QStringLiteral("hair/Hair.ini"), f, r, IniParses); }});
    s.push_back({"facename.ini",
                 [](int n) {
                     HeadModel model;
                     model.LoadExpressionLists(ResolvePath(QStringLiteral("model/face/facename.ini")));
                     ExpressionLibrary lib(model, ResolvePath(QStringLiteral("model/face/facename.ini")));
                     if (n % 2) lib.modifyBasic(0, QStringLiteral("微笑"), {3, 4, 5});
                     else lib.modifyBasic(0, QStringLiteral("smile"), {1, 2});
                 },
                 [] {
                     const QString path = ResolvePath(QStringLiteral("model/face/facename.ini"));
                     Put(path, "[para]\npara1=31.7\n[faclist]\ncount=0\n[exlist]\ncount=0\n");
                     HeadModel model;
                     model.LoadExpressionLists(path);
                     ExpressionLibrary lib(model, path);
                     lib.addBasic(QStringLiteral("smile"), {1, 2});
                     lib.addAction(QStringLiteral("say"), false, {{0, 10}});
                 },
                 [](const QString& f, const QString& r) {
                     return Alternating(QStringLiteral("model/face/facename.ini"), f, r, [](const QString& p) {
                         HeadModel m;
                         m.LoadExpressionLists(p);
                         return m.FacList.size() == 1 && m.ExList.size() == 1;
                     });
                 }});
    s.push_back({"face shape",
                 [](int n) {
                     HeadModel model;
                     model.BuildStandardHeadTables();
                     for (HeadVertex& v : model.HeadVertices) v.x += 0.001f * float(n % 2);
                     SaveFaceShape(model, QStringLiteral("tmp1"));
                 },
                 [] {
                     HeadModel model;
                     model.BuildStandardHeadTables();
                     SaveFaceShape(model, QStringLiteral("tmp1"));
                 },
                 [](const QString& f, const QString& r) {
                     const QString relative = QDir(f).relativeFilePath(FaceShapePath(QStringLiteral("tmp1")));
                     return Alternating(relative, f, r, [](const QString& p) {
                         return ParseFaceShape(ReadAll(p), HeadModel::kVertexCount).has_value();
                     });
                 }});
    s.push_back({"face pictures",
                 [](int) {
                     StoreUniqueCopy(ResolvePath(QStringLiteral("res/face.bmp")), ResolvePath(QStringLiteral("head/person")),
                                     QStringLiteral("tmp"), QStringLiteral(".bmp"));
                 },
                 [] {
                     Put(ResolvePath(QStringLiteral("res/face.bmp")), Encoded(Picture(0).scaled(400, 300), "BMP"));
                     QDir().mkpath(ResolvePath(QStringLiteral("head/person")));
                 },
                 [](const QString& f, const QString&) {
                     return AllWhole(f + QStringLiteral("/head/person"), QStringLiteral(".bmp"), {ReadAll(f + QStringLiteral("/res/face.bmp"))});
                 }});
    s.push_back({"skin textures",
                 [](int) { WriteBodyTexture(Picture(1).scaled(512, 512), QDateTime::currentDateTime()); },
                 [] { QDir().mkpath(ResolvePath(QStringLiteral("model/3ds"))); },
                 [](const QString& f, const QString&) {
                     return AllWhole(f + QStringLiteral("/model/3ds"), QStringLiteral(".jpg"), {Encoded(Picture(1).scaled(512, 512), "JPEG")});
                 }});
    s.push_back({"Export.ini and outfit pictures",
                 [](int n) {
                     OutfitStore store(ResolvePath(QStringLiteral("Scene/Export")));
                     TExport e;
                     e.time = QStringLiteral("t%1_%2").arg(::getpid()).arg(n);
                     e.caption = QStringLiteral("搭配 %1").arg(n);
                     e.garments = {{1, QStringLiteral("shirt")}, {2, QStringLiteral("skirt")}};
                     // Many records make the file long enough to be caught half written.
                     if (store.ReadOutfits().size() > 60) {
                         while (!store.ReadOutfits().empty()) store.Delete(0);
                     }
                     store.Save(e, Picture(n).scaled(320, 240));
                 },
                 [] { QDir().mkpath(ResolvePath(QStringLiteral("Scene/Export"))); },
                 [](const QString& f, const QString&) -> QString {
                     const QString folder = f + QStringLiteral("/Scene/Export");
                     const OutfitStore store(folder);
                     IniFile ini(store.iniPath());
                     const auto outfits = store.ReadOutfits();
                     const int count = ini.readInteger(QStringLiteral("count"), QStringLiteral("count"), 0);
                     if (QFile::exists(store.iniPath()) && int(outfits.size()) != count)
                         return store.iniPath() + QStringLiteral(": count %1, %2 records").arg(count).arg(outfits.size());
                     for (const TExport& e : outfits) {
                         if (e.garments.size() != 2 || e.imageFile.isEmpty()) return store.iniPath() + QStringLiteral(": a part record");
                         if (!QFile::exists(store.picturePath(e))) return store.picturePath(e) + QStringLiteral(": recorded, not there");
                     }
                     const QList<QByteArray> pictures{Encoded(Picture(0).scaled(320, 240), "BMP"), Encoded(Picture(1).scaled(320, 240), "BMP")};
                     for (const QString& name : Named(folder, QStringLiteral(".bmp")))
                         if (const QString why = OneOf(folder + u'/' + name, ReadAll(folder + u'/' + name), pictures); !why.isEmpty()) return why;
                     return {};
                 }});
    s.push_back({"downloaded items",
                 [](int n) {
                     // Installs one of two versions of an item from its package, staged per process.
                     const QString staging = ResolvePath(QStringLiteral("res/download/staging-%1").arg(::getpid()));
                     InstallPackage(ResolvePath(QStringLiteral("res/download/x1-%1.zip").arg(n % 2)), QStringLiteral("x1"),
                                    {QStringLiteral("x1.mz")}, staging, ResolvePath(QStringLiteral("cloths/online")));
                 },
                 [] {
                     for (int v = 0; v < 2; ++v)
                         WriteZipPackage(ResolvePath(QStringLiteral("res/download/x1-%1.zip").arg(v)), ItemFiles(v));
                 },
                 [](const QString& f, const QString&) -> QString {
                     const QString folder = f + QStringLiteral("/cloths/online");
                     for (const auto& [name, bytes] : ItemFiles(0)) {
                         const QString path = folder + u'/' + name;
                         if (!QFile::exists(path)) {
                             // Until the first install ends, the item is not there: no marker either.
                             if (QFile::exists(folder + QStringLiteral("/x1.mz"))) return path + QStringLiteral(": missing beside the marker");
                             continue;
                         }
                         QList<QByteArray> versions;
                         for (int v = 0; v < 2; ++v)
                             for (const auto& [n, b] : ItemFiles(v))
                                 if (n == name) versions << b;
                         if (const QString why = OneOf(path, ReadAll(path), versions); !why.isEmpty()) return why;
                     }
                     return {};
                 }});
    return s;
}

int EnvInt(const char* name, int def) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : def;
}

QString SelfPath() { return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")); }

// Runs the writer of store `index` in `folder` and kills it `delay` after it is ready. True when
// it was killed (it never ends by itself).
bool RunAndKill(size_t index, const QString& folder, std::chrono::microseconds delay) {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    const QByteArray self = QFile::encodeName(SelfPath()), dir = QFile::encodeName(folder),
                     which = QByteArray::number(qulonglong(index));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::dup2(ready[1], 3);
        ::execl(self.constData(), self.constData(), "--writer", which.constData(), dir.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (started) std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(KillTest, EveryStoreHoldsTheOldOrTheNewContent) {
    const int kills = EnvInt("MIRRA_KILL_COUNT", 50);
    const int maxDelay = EnvInt("MIRRA_KILL_DELAY_US", 20000);
    std::mt19937 random(std::random_device{}());
    const std::vector<Store> stores = Stores();
    for (size_t i = 0; i < stores.size(); ++i) {
        const Store& store = stores[i];
        SCOPED_TRACE(store.name);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("live")), reference = root.filePath(QStringLiteral("ref"));
        // The versions of a replaced file: as made first, after an odd write and after an even one.
        for (const QString& f : {folder, reference + QStringLiteral("/0"), reference + QStringLiteral("/a"), reference + QStringLiteral("/b")}) {
            QDir().mkpath(f);
            SetProgramFolder(f);
            store.prepare();
        }
        SetProgramFolder(reference + QStringLiteral("/b"));
        store.write(1);
        SetProgramFolder(reference + QStringLiteral("/a"));
        store.write(1);
        store.write(2);
        int killed = 0, corrupted = 0;
        QString first;
        for (int k = 0; k < kills; ++k) {
            killed += RunAndKill(i, folder, std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxDelay)(random)));
            SetProgramFolder(folder);
            const QString why = store.check(folder, reference);
            if (!why.isEmpty()) {
                ++corrupted;
                if (first.isEmpty()) first = why;
            }
        }
        SetProgramFolder(QString());
        // A write cut short between naming its temporary file and the rename leaves that file; the
        // next write of the store removes it, so only the last kills can leave one.
        int temporaries = 0;
        const QRegularExpression temporary(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            temporaries += temporary.match(it.next()).hasMatch();
        std::printf("kill %s: %d kills, %d corrupted, %d temporary files left\n", store.name, killed, corrupted, temporaries);
        EXPECT_EQ(killed, kills);
        EXPECT_EQ(corrupted, 0) << qPrintable(first);
        EXPECT_LE(temporaries, 2);
    }
}

// A new file appears whole under its name, never over another file, and leaves no temporary file.
TEST(NewFile, WritesOnceAndNeverReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.bmp"));
    EXPECT_EQ(WriteNewFile(path, "first"), NewFileResult::Written);
    EXPECT_EQ(WriteNewFile(path, "second"), NewFileResult::Exists);
    EXPECT_EQ(ReadAll(path), QByteArray("first"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("picture.bmp")});
    QString why;
    EXPECT_EQ(WriteNewFile(dir.filePath(QStringLiteral("no/such/folder.bmp")), "x", &why), NewFileResult::Failed);
    EXPECT_TRUE(why.contains(QStringLiteral("folder.bmp"))) << qPrintable(why);
}

// A replaced file holds the old or the new bytes; an aborted replace leaves the old one and no
// temporary file; a failure names the file.
TEST(ReplacedFile, OldOrNewAndNothingLeftBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("humans.ini"));
    ASSERT_TRUE(ReplaceFile(path, "old", true));
    QString seen;
    ASSERT_TRUE(ReplaceFile(path, "new", false, nullptr, [&](const QString& temp) {
        seen = temp;
        EXPECT_EQ(ReadAll(temp), QByteArray("new"));
        EXPECT_EQ(ReadAll(path), QByteArray("old"));
    }));
    EXPECT_TRUE(seen.startsWith(path + u'.')) << qPrintable(seen);
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    EXPECT_THROW(ReplaceFile(path, "never", true, nullptr, [](const QString&) { throw std::runtime_error("cut short"); }),
                 std::runtime_error);
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("humans.ini")});
    // A temporary file of a killed writer goes with the next write; one a live writer holds stays.
    const QString abandoned = path + QStringLiteral(".Ab3dE9"), held = path + QStringLiteral(".Zz9yX8");
    QFile(abandoned).open(QIODevice::WriteOnly);
    QFile holder(held);
    ASSERT_TRUE(holder.open(QIODevice::WriteOnly));
    ASSERT_EQ(::flock(holder.handle(), LOCK_EX), 0);
    ASSERT_TRUE(ReplaceFile(path, "newer", false));
    EXPECT_FALSE(QFile::exists(abandoned));
    EXPECT_TRUE(QFile::exists(held));
    QString why;
    EXPECT_FALSE(ReplaceFile(dir.filePath(QStringLiteral("no/such/Export.ini")), "x", true, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("Export.ini"))) << qPrintable(why);
}

// The child: performs the store's write over and over until it is killed.
[[noreturn]] void Writer(size_t index, const QString& folder) {
    const std::vector<Store> stores = Stores();
    SetProgramFolder(folder);
    const char ready = 'r';
    if (::write(3, &ready, 1) != 1) std::_Exit(2);
    ::close(3);
    for (int n = 1;; ++n) stores[index].write(n);
}

}  // namespace
}  // namespace mirra

int main(int argc, char** argv) {
    // Image plugins (JPEG) need an application object; no display is needed.
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string_view(argv[1]) == "--writer") mirra::Writer(std::strtoul(argv[2], nullptr, 10), QString::fromLocal8Bit(argv[3]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
