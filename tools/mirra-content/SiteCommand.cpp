// mirra-content site: the content site the program's online pages come from. Items new to the
// demo are derived from the generated content of a program folder (recoloured and renamed):
// catalog pages, item pages, zip packages named ".exe" with SHA-256 sidecars, a home page, a
// support page, shop pages and an nginx configuration for scripts/serve-content.sh.

#include "Commands.h"

#include "online/NginxConfig.h"
#include "online/PackageWriter.h"
#include "platform/Paths.h"
#include "scene/Container.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace mirra::content {

namespace {

using Files = std::vector<std::pair<QString, QByteArray>>;

struct SiteFolders {
    QString program;  // the program folder the items are derived from
    QString root;     // the site folder
};

// Paths are resolved against the program folder by ResolvePathIn; a file that cannot be opened
// throws, which ends the whole site command with exit code 1.
QByteArray readFile(const QString& programFolder, const QString& relative) {
    QFile f(ResolvePathIn(programFolder, relative));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing " + relative.toStdString());
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Parent folders are created first; QSaveFile puts the file in place only on commit, and any
    // failed step throws.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Turns every pixel's hue by `degrees` and scales its lightness; alpha is kept.
QImage recolour(const QImage& in, int degrees, double light = 1.0) {
    QImage img = in.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            QColor c = QColor::fromRgba(row[x]);
            int h, s, l, a;
            c.getHsl(&h, &s, &l, &a);
            // Grey pixels report hue -1 and are given 0 so the turn yields a valid hue; with no
            // saturation they stay grey. Hue 300 turned by 150 gives (300 + 150 + 360) % 360 = 90,
            // and lightness is capped at 255.
            if (h < 0) h = 0;
            c.setHsl((h + degrees + 360) % 360, s, std::min(255, int(l * light)), a);
            row[x] = c.rgba();
        }
    }
    return img;
}

QByteArray encode(const QImage& img, const char* format) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    // Quality 92 is passed for every format; an encoding failure throws naming the format.
    if (!img.save(&b, format, 92)) throw std::runtime_error(std::string("cannot encode ") + format);
    return out;
}

QByteArray recolourFile(const QByteArray& bytes, const char* format, int degrees, double light = 1.0) {
    QImage img;
    // Bytes that no Qt image reader accepts throw before any recolouring.
    if (!img.loadFromData(bytes)) throw std::runtime_error("unreadable picture");
    return encode(recolour(img, degrees, light), format);
}

QString html(const QString& title, const QString& body) {
    // Only the title is escaped; the body goes in as given, so callers escape any text they put
    // into it.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"zh\"><head><meta charset=\"utf-8\"><title>%1</title>\n"
               "<style>body{font-family:sans-serif;margin:16px;background:#faf8f5;color:#333}"
               "a.item{display:inline-block;width:150px;margin:6px;text-align:center;color:#333;text-"
               "decoration:none}"
               "a.item img{width:140px;height:140px;object-fit:contain;background:#fff;border:1px solid #ddd}"
               "h1{font-size:18px}</style></head>\n<body>\n<h1>%1</h1>\n%2\n</body></html>\n")
        .arg(title.toHtmlEscaped(), body);
}

// One link on a catalog page, made by publish and read by catalogBody.
struct Entry {
    QString webFolder;  // "cloths/online/"
    QString name;
    QString caption;
    QString thumb;  // site path of the thumbnail
};

// Writes the item's package and sidecar under `base` (the content folder or "sucai"), its page
// and its thumbnail.
void publish(const SiteFolders& site, const QString& base, const QString& webFolder, const QString& name,
             const QString& caption, const Files& files, const QByteArray& thumbPng,
             std::vector<Entry>* list) {
    // webFolder ends in '/', so the package lands at root/base/webFolder/name.exe, e.g.
    // root/data/files/mirra/cloths/online/3aline-rose.exe.
    const QString folder = site.root + u'/' + base + u'/' + webFolder;
    QDir().mkpath(folder);
    const QString package = folder + name + QStringLiteral(".exe");
    QString why;
    // WriteZipPackage reports its failure text in why, which becomes the thrown message.
    if (!WriteZipPackage(package, files, &why)) throw std::runtime_error(why.toStdString());
    QFile p(package);
    p.open(QIODevice::ReadOnly);
    // The sidecar holds the package's hex SHA-256, two spaces and its file name, the line layout
    // sha256sum prints.
    const QByteArray hash = QCryptographicHash::hash(p.readAll(), QCryptographicHash::Sha256).toHex();
    writeFile(package + QStringLiteral(".sha256"),
              hash + "  " + (name + QStringLiteral(".exe")).toUtf8() + "\n");
    // With a null list only the package and sidecar are written: no thumbnail, page or catalog
    // entry.
    if (!list) return;
    // Slashes in webFolder become dashes, so cloths/online/ and 3aline-rose give
    // /img/cloths-online-3aline-rose.png.
    const QString thumb =
        QStringLiteral("/img/") + QString(webFolder).replace(u'/', u'-') + name + QStringLiteral(".png");
    writeFile(site.root + thumb, thumbPng);
    writeFile(folder + name + QStringLiteral(".html"),
              html(caption, QStringLiteral("<p><img src=\"%1\" width=\"280\"></p><p>%2 — 正在为您试穿…</p>")
                                .arg(thumb, caption.toHtmlEscaped()))
                  .toUtf8());
    list->push_back({webFolder, name, caption, thumb});
}

QString catalogBody(const std::vector<Entry>& items) {
    QString body;
    // Links are root-relative under /data/files/mirra/, matching where publish writes pages when
    // base is the items folder that Site passes for every listed item.
    for (const Entry& e : items)
        body += QStringLiteral(
                    "<a class=\"item\" href=\"/data/files/mirra/%1%2.html\"><img src=\"%3\"><br>%4</a>\n")
                    .arg(e.webFolder, e.name, e.thumb, e.caption.toHtmlEscaped());
    return body;
}

void writePage(const SiteFolders& site, const QString& path, const QString& title,
               const std::vector<Entry>& items) {
    writeFile(site.root + u'/' + path, html(title, catalogBody(items)).toUtf8());
}

// A garment of "cloths\standard\" as a new one: every picture turned by `degrees`, renamed to
// `name` (its first character the garment type).
Files garment(const SiteFolders& site, const QString& source, const QString& name, int degrees,
              QString* caption, QByteArray* thumb) {
    // Program folder paths use backslashes; readFile resolves them through ResolvePathIn.
    const QString dir = QStringLiteral("cloths\\standard\\");
    QString ini = QString::fromUtf8(readFile(site.program, dir + source + QStringLiteral(".ini")));
    Files files;
    const QByteArray icon =
        recolourFile(readFile(site.program, dir + source + QStringLiteral(".png")), "PNG", degrees);
    *thumb = icon;
    files.push_back({name + QStringLiteral(".png"), icon});
    files.push_back(
        {name + QStringLiteral(".mmz"), QByteArray::fromStdString(PackContainerBytes(icon.toStdString()))});
    files.push_back(
        {name + QStringLiteral(".mz"), readFile(site.program, dir + source + QStringLiteral(".mz"))});
    files.push_back(
        {name + QStringLiteral(".xcal"), readFile(site.program, dir + source + QStringLiteral(".xcal"))});
    // Every source_*.jpg found beside the garment is recoloured and renamed by swapping the
    // prefix, so aline_1.jpg becomes 3aline-rose_1.jpg.
    for (const QString& pic :
         FindFiles(ResolvePathIn(site.program, dir), source + QStringLiteral("_*.jpg"))) {
        const QString renamed = name + pic.mid(source.size());
        files.push_back({renamed, recolourFile(readFile(site.program, dir + pic), "JPG", degrees)});
    }
    // The .ini text is carried over with its source_ and source.mz references renamed; the .mz and
    // .xcal bytes are copied as read.
    ini.replace(source + u'_', name + u'_')
        .replace(source + QStringLiteral(".mz"), name + QStringLiteral(".mz"));
    // The text after Caption= up to the next newline, trimmed, gets （新色） appended, and that line's
    // text is rewritten in place with the new caption, leaving the newline itself.
    const qsizetype c = ini.indexOf(QStringLiteral("Caption="));
    const qsizetype end = ini.indexOf(u'\n', c);
    *caption = ini.mid(c + 8, end - c - 8).trimmed() + QStringLiteral("（新色）");
    ini.replace(c, end - c, QStringLiteral("Caption=") + *caption);
    files.push_back({name + QStringLiteral(".ini"), ini.toUtf8()});
    return files;
}

// Files `source` + suffix of `dir` renamed to `name` + suffix; pictures recoloured.
Files renamed(const SiteFolders& site, const QString& dir, const QString& source, const QString& name,
              const QStringList& suffixes, int degrees, double light = 1.0) {
    // Results follow the order of suffixes, which callers rely on when they take files[0],
    // files[1] or files[2] as the thumbnail. Only .png, .jpg and .bmp suffixes are recoloured and
    // re-encoded in their own format; .mz and .tga files are copied as read.
    Files files;
    for (const QString& suffix : suffixes) {
        QByteArray bytes = readFile(site.program, dir + source + suffix);
        if (suffix.endsWith(QLatin1String(".png")))
            bytes = recolourFile(bytes, "PNG", degrees, light);
        else if (suffix.endsWith(QLatin1String(".jpg")))
            bytes = recolourFile(bytes, "JPG", degrees, light);
        else if (suffix.endsWith(QLatin1String(".bmp")))
            bytes = recolourFile(bytes, "BMP", degrees, light);
        files.push_back({name + suffix, bytes});
    }
    return files;
}

QByteArray thumbOf(const QByteArray& picture) {
    QImage img;
    img.loadFromData(picture);
    // Fits the picture into 280 × 280 keeping its shape, e.g. 1024 × 768 becomes 280 × 210, and
    // encodes it as PNG.
    return encode(img.scaled(280, 280, Qt::KeepAspectRatio, Qt::SmoothTransformation), "PNG");
}

}  // namespace

// Exactly two arguments are taken, program folder then site folder; anything else gives exit code
// 2.
int Site(const QStringList& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "mirra-content site: needs PROGRAMDIR SITEDIR\n");
        return 2;
    }
    try {
        // Both folders are made absolute first, so relative arguments are taken from the current
        // directory.
        const SiteFolders site{QFileInfo(args[0]).absoluteFilePath(), QFileInfo(args[1]).absoluteFilePath()};
        // Only data, sucai and img are removed before writing, so those three are rebuilt each run
        // while other files in the site folder stay.
        QDir(site.root + QStringLiteral("/data")).removeRecursively();
        QDir(site.root + QStringLiteral("/sucai")).removeRecursively();
        QDir(site.root + QStringLiteral("/img")).removeRecursively();
        const QString items = QStringLiteral("data/files/mirra");
        // One list per catalog page; publish appends to the one it is given.
        std::vector<Entry> female, male, hairF, hairM, back2D, back3D, heads;

        // Garments and accessories (the garment pages).
        struct G {
            const char* source;
            const char* name;
            int degrees;
            bool male;
        };
        // Each garment gets its own hue turn and is listed on the men's or women's page by its
        // flag.
        for (const G& g :
             {G{"aline", "3aline-rose", 150, false}, G{"slipdress", "5slipdress-teal", 170, false},
              G{"mtee", "1mtee-olive", 80, true}, G{"chinos", "2chinos-slate", 200, true}}) {
            QString caption;
            QByteArray thumb;
            const Files files = garment(site, QString::fromLatin1(g.source), QString::fromLatin1(g.name),
                                        g.degrees, &caption, &thumb);
            publish(site, items, QStringLiteral("cloths/online/"), QString::fromLatin1(g.name), caption,
                    files, thumb, g.male ? &male : &female);
        }
        struct A {
            const char* folder;
            const char* source;
            const char* name;
            const char* caption;
            int degrees;
            bool male;
        };
        for (const A& a : {A{"Peishi/bag/female/", "handbag", "canvas_bag", "帆布托特包", 40, false},
                           A{"Peishi/hat/female/", "sunhat", "banana_hat", "香蕉黄草帽", 25, false}}) {
            // The folder keeps '/' for the site and uses '\' for reading from the program folder.
            const QString dir = QString::fromLatin1(a.folder).replace(u'/', u'\\');
            const Files files = renamed(
                site, dir, QString::fromLatin1(a.source), QString::fromLatin1(a.name),
                {QStringLiteral(".mz"), QStringLiteral(".png"), QStringLiteral("_tietu.jpg")}, a.degrees);
            // files[1] is the recoloured .png, per the suffix order above.
            publish(site, items, QString::fromLatin1(a.folder), QString::fromLatin1(a.name),
                    QString::fromUtf8(a.caption), files, files[1].second, a.male ? &male : &female);
        }
        // Hairstyles: the texture keeps its colours, the icon shows the new name.
        struct H {
            const char* folder;
            const char* source;
            const char* name;
            const char* caption;
            bool male;
        };
        for (const H& h : {H{"hair/female/", "bob", "bob-copper", "铜色波波头", false},
                           H{"hair/male/", "crop", "crop-ash", "灰棕短寸", true}}) {
            const QString dir = QString::fromLatin1(h.folder).replace(u'/', u'\\');
            // Hair takes a 20° turn and 0.9 lightness on the .png only; the _tietu.tga texture is
            // copied unchanged since renamed recolours only png, jpg and bmp, and files[2] below
            // is that .png.
            const Files files = renamed(
                site, dir, QString::fromLatin1(h.source), QString::fromLatin1(h.name),
                {QStringLiteral(".mz"), QStringLiteral("_tietu.tga"), QStringLiteral(".png")}, 20, 0.9);
            publish(site, items, QString::fromLatin1(h.folder), QString::fromLatin1(h.name),
                    QString::fromUtf8(h.caption), files, files[2].second, h.male ? &hairM : &hairF);
        }
        // Backgrounds: 2D pictures, a one-layer and a two-layer 3D set.
        for (const auto& [source, name, caption, degrees, light] :
             {std::tuple{"01-studio", "06-dusk", "黄昏影棚", 25, 0.85},
              std::tuple{"03-street", "07-night-street", "夜晚街道", 200, 0.6}}) {
            // 2D backgrounds are turned and darkened, and their thumbnails are scaled from the
            // recoloured .jpg by thumbOf.
            const Files files = renamed(site, QStringLiteral("Scene\\2D\\"), QString::fromLatin1(source),
                                        QString::fromLatin1(name), {QStringLiteral(".jpg")}, degrees, light);
            publish(site, items, QStringLiteral("Scene/2D/"), QString::fromLatin1(name),
                    QString::fromUtf8(caption), files, thumbOf(files[0].second), &back2D);
        }
        {
            // loft[2] is the recoloured .png, used as its thumbnail.
            const Files loft =
                renamed(site, QStringLiteral("Scene\\3D\\"), QStringLiteral("studio"), QStringLiteral("loft"),
                        {QStringLiteral(".mz"), QStringLiteral(".jpg"), QStringLiteral(".png")}, 30, 0.95);
            publish(site, items, QStringLiteral("Scene/3D/"), QStringLiteral("loft"),
                    QStringLiteral("阁楼（单层）"), loft, loft[2].second, &back3D);
            // The source and name both end in an underscore, so suffixes such as 1.mz turn
            // stage_1.mz into hall_1.mz; hall[0] is the recoloured hall_.png, and 2.tga is copied
            // unchanged.
            const Files hall = renamed(
                site, QStringLiteral("Scene\\3D\\"), QStringLiteral("stage_"), QStringLiteral("hall_"),
                {QStringLiteral(".png"), QStringLiteral("1.mz"), QStringLiteral("1.jpg"),
                 QStringLiteral("2.mz"), QStringLiteral("2.tga")},
                160);
            publish(site, items, QStringLiteral("Scene/3D/"), QStringLiteral("hall_"),
                    QStringLiteral("大厅（双层）"), hall, hall[0].second, &back3D);
        }
        // Head pictures.
        for (const auto& [source, name, degrees] :
             {std::tuple{"0", "online1", 0}, std::tuple{"1", "online2", 0}}) {
            // Head pictures keep their hue (0°) and are lightened by 5 %, capped at 255 per pixel;
            // the name doubles as the caption.
            const Files files = renamed(site, QStringLiteral("head\\female\\"), QString::fromLatin1(source),
                                        QString::fromLatin1(name), {QStringLiteral(".bmp")}, degrees, 1.05);
            publish(site, items, QStringLiteral("head/female/"), QString::fromLatin1(name),
                    QString::fromLatin1(name), files, thumbOf(files[0].second), &heads);
        }
        // Handed-over items ("/sucai/"): a 3D garment and a garment for the 2D try-on only.
        {
            QString caption;
            QByteArray thumb;
            const Files tee =
                garment(site, QStringLiteral("tshirt"), QStringLiteral("1tshirt-sky"), 190, &caption, &thumb);
            // Handed-over items go under /sucai/ with a null list, so they get only a package and
            // sidecar.
            publish(site, QStringLiteral("sucai"), QStringLiteral("cloths/favorite/"),
                    QStringLiteral("1tshirt-sky"), caption, tee, thumb, nullptr);
            // The flat skirt is one picture turned 300°, packed once and stored under four names,
            // 3flatskirt_F/_L/_B/_R.mmz, all with the same bytes.
            const QByteArray flat = recolourFile(
                readFile(site.program, QStringLiteral("cloths\\standard\\pleated.png")), "PNG", 300);
            const QByteArray mmz = QByteArray::fromStdString(PackContainerBytes(flat.toStdString()));
            Files flatFiles;
            for (const char* side : {"_F", "_L", "_B", "_R"})
                flatFiles.push_back(
                    {QStringLiteral("3flatskirt") + QLatin1String(side) + QStringLiteral(".mmz"), mmz});
            publish(site, QStringLiteral("sucai"), QStringLiteral("cloths/favorite/"),
                    QStringLiteral("3flatskirt"), QString(), flatFiles, {}, nullptr);
        }

        // Each catalog page lists its items in the order they were published above.
        writePage(site, items + QStringLiteral("/nv-cloth.html"), QStringLiteral("女装与配饰"), female);
        writePage(site, items + QStringLiteral("/nan-cloth.html"), QStringLiteral("男装与配饰"), male);
        writePage(site, items + QStringLiteral("/nv-faxing.html"), QStringLiteral("女士发型"), hairF);
        writePage(site, items + QStringLiteral("/nan-faxing.html"), QStringLiteral("男士发型"), hairM);
        writePage(site, items + QStringLiteral("/Scene/2D/Scene.html"), QStringLiteral("2D背景"), back2D);
        writePage(site, items + QStringLiteral("/Scene/3D/Scene.html"), QStringLiteral("3D场景"), back3D);
        writePage(site, items + QStringLiteral("/head/female/nv-head.html"), QStringLiteral("在线头像素材"),
                  heads);
        // The home page links to the catalog pages and the support page.
        writeFile(
            site.root + QStringLiteral("/index.html"),
            html(QStringLiteral("Mirra 试衣间"),
                 QStringLiteral("<p>更多服装、发型、配饰与背景：</p><ul>"
                                "<li><a href=\"//data/files/mirra/nv-cloth.html\">女装</a></li>"
                                "<li><a href=\"//data/files/mirra/nan-cloth.html\">男装</a></li>"
                                "<li><a href=\"//data/files/mirra/nv-faxing.html\">女士发型</a></li>"
                                "<li><a href=\"//data/files/mirra/nan-faxing.html\">男士发型</a></li>"
                                "<li><a href=\"/data/files/mirra/Scene/2D/Scene.html\">2D背景</a></li>"
                                "<li><a href=\"/data/files/mirra/Scene/3D/Scene.html\">3D场景</a></li></ul>"
                                "<p><a href=\"/support.html\">技术支持</a></p>"))
                .toUtf8());
        writeFile(site.root + QStringLiteral("/support.html"),
                  html(QStringLiteral("技术支持"),
                       QStringLiteral("<p>使用中遇到问题？请查看程序文件夹中的 README，或把问题与 mirra.ini "
                                      "的内容一起发给我们。</p>"
                                      "<p><a href=\"/index.html\">返回首页</a></p>"))
                      .toUtf8());
        // The hair and accessory shop pages each hold one link to a catalog page.
        writeFile(site.root + QStringLiteral("/a/faxing/index.html"),
                  html(QStringLiteral("发型店"),
                       QStringLiteral("<p><a href=\"//data/files/mirra/nv-faxing.html\">全部发型</a></p>"))
                      .toUtf8());
        writeFile(site.root + QStringLiteral("/a/peishi/index.html"),
                  html(QStringLiteral("配饰店"),
                       QStringLiteral("<p><a href=\"//data/files/mirra/nv-cloth.html\">全部配饰</a></p>"))
                      .toUtf8());
        // The nginx configuration is generated for this site root with 8008 passed as the port.
        writeFile(site.root + QStringLiteral("/nginx.conf"),
                  ContentSiteNginxConfig(site.root, 8008).toUtf8());
        // An empty run folder is created under the site root, and the site root is printed on
        // success.
        QDir().mkpath(site.root + QStringLiteral("/run"));
        std::printf("%s\n", qPrintable(site.root));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content site: %s\n", e.what());
        return 1;
    }
}

}  // namespace mirra::content
