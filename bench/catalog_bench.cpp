// Catalog rebuild and read for 1000 garments, 300 hairstyles and 600 accessories in a generated
// program folder, beside reading the same descriptor files raw. Ends with "ratio NAME VALUE"
// lines (our time / raw time). The first rebuild of the process is reported on its own. Each item
// folder holds what a real item has: container, icon, descriptor and the files it names.

#include "BenchSupport.h"
#include "catalog/CatalogFiles.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <vector>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::WriteFile;

namespace {

QByteArray descriptor(int n) {
    QByteArray d = "[cloth]\nCaption=Garment " + QByteArray::number(n) +
                   "\nspec=20\nnor=150\nrender=1\nrender_color_count=2\nrender_color_1=red\nrender_color_2=blue\n"
                   "Url=http://localhost/a/cloth/" + QByteArray::number(n) +
                   "\nHint=A garment\nimagecount=3\nimage1=g_red.jpg\nimage2=g_blue.jpg\nimage3=g_green.jpg\n"
                   "imagetype=1\nsourcecount=1\nsource1=g.src\nSex=2\nClothType=" + QByteArray::number(n % 9 + 1) +
                   "\nSizeCount=2\nSize1=M\nSize1_ConsCount=1\nSize1_Cons1_Type=1\nSize1_Cons1_Name=waist\n"
                   "Size1_Cons1_Max=80\nSize1_Cons1_Min=60\nSize2=L\nSize2_ConsCount=0\nStype=1\n"
                   "[depart]\ncount=2\ndept0=women\ndept1=summer\n[items]\ncount=8\n";
    for (int i = 1; i <= 8; ++i) d += "[item" + QByteArray::number(i) + "]\ndepts=0,1\nvalues=1,2\n";
    return d;
}

// Median of `runs` timings of f, in milliseconds.
template <class F>
double median(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        f();
        t.push_back(double(e.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

// "--first-only" stops after the first rebuild (for profiling it).
int main(int argc, char** argv) {
    const bool firstOnly = argc > 1 && std::strcmp(argv[1], "--first-only") == 0;
    QTemporaryDir home;
    SetProgramFolder(home.path());
    QStringList descriptors;
    for (int n = 0; n < 1000; ++n) {
        const QString base = home.filePath(QStringLiteral("cloths/favorite/g%1").arg(n, 4, 10, QLatin1Char('0')));
        WriteFile(base + ".mz", "x");
        WriteFile(base + ".png", "x");
        WriteFile(base + ".ini", descriptor(n));
        descriptors << base + ".ini";
    }
    // What the descriptors name beside each garment: its pictures and source file.
    for (const char* f : {"g_red.jpg", "g_blue.jpg", "g_green.jpg", "g.src"}) WriteFile(home.filePath(QStringLiteral("cloths/favorite/") + f), "x");
    for (int n = 0; n < 300; ++n) {
        const QString base = home.filePath(QStringLiteral("hair/%1/h%2").arg(n % 2 ? "male" : "female").arg(n));
        for (const char* ext : {".png", ".mz", "_tietu.tga"}) WriteFile(base + ext, "x");
    }
    QByteArray types = "[item]\ncount=12\n";
    for (int i = 0; i < 12; ++i) types += "item" + QByteArray::number(i) + "=c\nloc" + QByteArray::number(i) + "=c" + QByteArray::number(i) + "\n";
    WriteFile(home.filePath("Peishi/Peishitype.ini"), types);
    for (int n = 0; n < 600; ++n) {
        const QString base = home.filePath(QStringLiteral("Peishi/c%1/%2/p%3").arg(n % 12).arg(n % 2 ? "male" : "female").arg(n));
        for (const char* ext : {".png", ".mz", "_tietu.jpg"}) WriteFile(base + ext, "x");
    }

    const auto categories = ReadAccessoryCategories();
    size_t records = 0;
    auto rebuildAndRead = [&] {
        QFile::remove(ResolvePath("cloths\\cloths.ini"));
        QFile::remove(ResolvePath("hair\\Hair.ini"));
        QFile::remove(ResolvePath("Peishi\\Peishi.ini"));
        BuildGarmentCatalog();
        BuildHairCatalog();
        BuildAccessoryCatalog(categories);
        records = ReadGarmentCatalog().size() + ReadHairCatalog().size() + ReadAccessoryCatalog().size();
    };
    // The first rebuild parses every descriptor; later ones find unchanged descriptors parsed.
    auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    const double firstCpu0 = cpuMs();
    QElapsedTimer firstTimer;
    firstTimer.start();
    BuildGarmentCatalog();
    const double firstGarments = double(firstTimer.nsecsElapsed()) / 1e6;
    BuildHairCatalog();
    BuildAccessoryCatalog(categories);
    const double firstBuilds = double(firstTimer.nsecsElapsed()) / 1e6;
    records = ReadGarmentCatalog().size() + ReadHairCatalog().size() + ReadAccessoryCatalog().size();
    const double first = double(firstTimer.nsecsElapsed()) / 1e6;
    const double firstCpu = cpuMs() - firstCpu0;
    std::printf("first rebuild+read CPU time (all threads) %.1f ms\n", firstCpu);
    if (firstOnly) {
        std::printf("first rebuild+read in the process %.1f ms (garments %.1f ms, all builds %.1f ms, reads %.1f ms)\n",
                    first, firstGarments, firstBuilds, first - firstBuilds);
        SetProgramFolder({});
        return 0;
    }
    // Where a rebuild spends its time.
    const double garments = median(5, [&] { BuildGarmentCatalog(); });
    const double hair = median(5, [&] { BuildHairCatalog(); });
    const double accessories = median(5, [&] { BuildAccessoryCatalog(categories); });
    const double readOnly = median(5, [&] {
        records = ReadGarmentCatalog().size() + ReadHairCatalog().size() + ReadAccessoryCatalog().size();
    });
    // Raw: list the folders and read every descriptor and catalog file's bytes once.
    qint64 bytes = 0;
    auto rawRead = [&] {
        bytes = 0;
        for (const QString& d : descriptors) {
            QFile f(d);
            f.open(QIODevice::ReadOnly);
            bytes += f.readAll().size();
        }
        for (const char* c : {"cloths/cloths.ini", "hair/Hair.ini", "Peishi/Peishi.ini"}) {
            QFile f(home.filePath(c));
            f.open(QIODevice::ReadOnly);
            bytes += f.readAll().size();
        }
        // The plainest listing (readdir, names ending ".mz"), so that the baseline does not move
        // with the program's own code.
        if (DIR* d = opendir(QFile::encodeName(home.filePath("cloths/favorite")).constData())) {
            while (const dirent* e = readdir(d)) {
                const size_t n = std::strlen(e->d_name);
                bytes += n > 3 && std::strcmp(e->d_name + n - 3, ".mz") == 0;
            }
            closedir(d);
        }
    };
    // Raw and ours run in turns and each pair gives a ratio, so that a busy moment of the shared
    // machine falls on both sides of a ratio.
    std::vector<double> rawTimes, ourTimes, ratios;
    for (int i = 0; i < 11; ++i) {
        rawTimes.push_back(median(1, rawRead));
        ourTimes.push_back(median(1, rebuildAndRead));
        ratios.push_back(ourTimes.back() / rawTimes.back());
    }
    const double raw = Median(rawTimes);
    const double ours = Median(ourTimes);
    // Raw INI: every descriptor parsed as INI text with every key read once, nothing else.
    size_t keys = 0;
    const double rawIni = median(5, [&] {
        keys = 0;
        for (const QString& d : descriptors) {
            IniFile ini(d);
            IniReadBatch batch(ini);
            for (const QString& section : ini.sections())
                for (const QString& key : ini.keys(section)) keys += ini.readString(section, key).size() > 0;
        }
    });
    std::printf("records %zu, raw bytes %lld, descriptor keys %zu\n", records, static_cast<long long>(bytes), keys);
    std::printf("descriptors read as INI files, every key %.1f ms\n", rawIni);
    std::printf("ratio catalog_rebuild_read_vs_raw_ini %.2f\n", ours / rawIni);
    std::printf("build garments %.1f ms, hairstyles %.1f ms, accessories %.1f ms\n", garments, hair, accessories);
    std::printf("rebuild+read %.1f ms, read only %.1f ms, raw descriptor read %.1f ms\n", ours, readOnly, raw);
    std::printf("ratio catalog_rebuild_read_vs_raw %.2f (ratios of 11 turns: %.2f to %.2f)\n", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::printf("ratio catalog_read_vs_raw %.2f\n", readOnly / raw);
    std::printf("first rebuild+read in the process %.1f ms (garments %.1f ms, all builds %.1f ms, reads %.1f ms)\n", first,
                firstGarments, firstBuilds, first - firstBuilds);
    std::printf("ratio catalog_first_rebuild_read_vs_raw %.2f\n", first / raw);
    SetProgramFolder({});
    return records == 1900 ? 0 : 1;
}
