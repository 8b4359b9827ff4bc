// The person list: reading a 500-person store and building the "已建人物" thumbnail page, beside
// reading the same files raw (the store's text and every thumbnail picture into memory). Each
// person has a head made from a photo, so every thumbnail has a picture of its own, of the size
// the head editor saves. Ends with "ratio person_list_vs_raw X" (our time / raw time, the median
// of the ratios of turns that alternate raw and ours).

#include "BenchSupport.h"
#include "catalog/CatalogFiles.h"
#include "person/PersonPage.h"
#include "person/PersonStore.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

constexpr int kPersons = 500;
constexpr int kTurns = 9;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    SetProgramFolder(home.path());
    QDir().mkpath(home.filePath("model/ini"));
    QDir().mkpath(home.filePath("Head/person"));

    QByteArray store = "[count]\ncount=" + QByteArray::number(kPersons) + "\ndefault=person 7\n";
    QStringList files{home.filePath("model/ini/humans.ini")};
    for (int n = 1; n <= kPersons; ++n) {
        const QByteArray key = "tmp" + QByteArray::number(100000 + n);
        store += "[human" + QByteArray::number(n) + "]\nname=person " + QByteArray::number(n) + "\nsex=" + QByteArray::number(n % 2 + 1) +
                 "\nheadinfo=" + key + "\nhairinfo=bob\nbodyinfo=model\\3ds\\woman.jpg\nhigh=168\nheight=60\ntype=2\nItemsCount=21\n";
        for (int i = 1; i <= 21; ++i) store += "item" + QByteArray::number(i) + "=" + QByteArray::number(300 + 7 * i + n % 50) + "\n";
        QImage face(466, 565, QImage::Format_RGB888);
        face.fill(QColor(180 + n % 60, 140 + n % 40, 120));
        for (int y = 0; y < face.height(); y += 9) std::fill_n(face.scanLine(y), face.bytesPerLine() / 2, uchar(n % 256));
        const QString picture = home.filePath("Head/person/" + QString::fromLatin1(key) + ".bmp");
        face.save(picture, "BMP");
        files << picture;
    }
    QFile f(files[0]);
    f.open(QIODevice::WriteOnly);
    f.write(store);
    f.close();

    PersonPage page;
    page.resize(380, 700);
    page.show();
    QCoreApplication::processEvents();

    size_t rawBytes = 0;
    auto raw = [&] {
        for (const QString& path : files) {
            QFile in(path);
            if (in.open(QIODevice::ReadOnly)) rawBytes += size_t(in.readAll().size());
        }
    };
    auto ours = [&] {
        const std::vector<THuman> persons = ReadPersons();
        page.FillPersonList(0, persons);
    };
    raw();
    ours();  // both sides start with the files in the page cache
    if (page.thumbnails(0).size() != size_t(kPersons) ||
        std::any_of(page.thumbnails(0).begin(), page.thumbnails(0).end(), [](const PersonThumbnail* t) { return t->placeholder(); })) {
        std::fprintf(stderr, "the page does not show every person's picture\n");
        return 1;
    }

    std::vector<double> rawTimes, ourTimes, ratios;
    for (int turn = 0; turn < kTurns; ++turn) {
        rawTimes.push_back(TimedMs(raw));
        ourTimes.push_back(TimedMs(ours));
        ratios.push_back(ourTimes.back() / rawTimes.back());
    }
    std::printf("raw read of the store and %d pictures: %.1f ms (median)\n", kPersons, Median(rawTimes));
    std::printf("ReadPersons + person page: %.1f ms (median)\n", Median(ourTimes));
    // Where the time goes.
    const double readOnly = Median({TimedMs([] { ReadPersons(); }), TimedMs([] { ReadPersons(); }), TimedMs([] { ReadPersons(); })});
    const QSize box(110, 126);
    const double pictures = Median({TimedMs([&] { for (qsizetype i = 1; i < files.size(); ++i) ReadThumbnailPicture(files[i], box); }),
                                 TimedMs([&] { for (qsizetype i = 1; i < files.size(); ++i) ReadThumbnailPicture(files[i], box); }),
                                 TimedMs([&] { for (qsizetype i = 1; i < files.size(); ++i) ReadThumbnailPicture(files[i], box); })});
    std::printf("  of which ReadPersons %.1f ms; the pictures read one after another (one thread) %.1f ms\n", readOnly, pictures);
    std::printf("ratio person_list_vs_raw %.2f\n", Median(ratios));
    SetProgramFolder({});
    return rawBytes > 0 ? 0 : 1;
}
