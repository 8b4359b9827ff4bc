#include "catalog/CatalogFiles.h"

#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace mirra {

namespace {

const QString kCount = QStringLiteral("count");

QString abs(const QString& relative) { return relative.isEmpty() ? QString() : ResolvePath(relative); }

QString baseName(const QString& fileName) { return fileName.section(u'.', 0, 0); }

// Reads an integer kept as text, with the reader's default when it is no number.
int intOf(const IniFile& ini, const QString& s, const QString& k, int def) { return ini.readInteger(s, k, def); }

// Writes one garment section from its descriptor; `favourite` adds the shader keys.
void writeGarment(IniFile& out, const QString& section, const QString& folder, const QString& name, bool favourite) {
    IniFile d(ResolvePath(folder + name + QStringLiteral(".ini")));
    IniReadBatch batch_d(d);
    const QString c = QStringLiteral("cloth");
    auto copy = [&](const QString& key, const QString& def = {}) { out.writeString(section, key, d.readString(c, key, def)); };
    copy(QStringLiteral("Caption"));
    if (favourite) {
        copy(QStringLiteral("spec"));
        copy(QStringLiteral("nor"));
        const QString render = d.readString(c, QStringLiteral("render"), QStringLiteral("0"));
        out.writeString(section, QStringLiteral("render"), render);
        if (render != QLatin1String("0")) {
            const QString n = d.readString(c, QStringLiteral("render_color_count"), QStringLiteral("1"));
            out.writeString(section, QStringLiteral("render_color_count"), n);
            for (int i = 1; i <= n.toInt(); ++i) copy((QStringLiteral("render_color_") + QString::number(i)));
        }
    }
    copy(QStringLiteral("Url"));
    copy(QStringLiteral("Hint"));
    out.writeString(section, QStringLiteral("keyname"), name);
    out.writeString(section, QStringLiteral("Icon"), folder + name + QStringLiteral(".png"));
    out.writeString(section, QStringLiteral("modle"), folder + name + QStringLiteral(".mz"));
    if (favourite) out.writeString(section, QStringLiteral("avi"), folder + name + QStringLiteral(".avi"));
    const QString images = d.readString(c, QStringLiteral("imagecount"), QStringLiteral("1"));
    out.writeString(section, QStringLiteral("imagecount"), images);
    for (int i = 1; i <= images.toInt(); ++i)
        out.writeString(section, (QStringLiteral("image") + QString::number(i)), folder + d.readString(c, (QStringLiteral("image") + QString::number(i))));
    copy(QStringLiteral("imagetype"), QStringLiteral("1"));
    const QString sources = d.readString(c, QStringLiteral("sourcecount"), QStringLiteral("1"));
    out.writeString(section, QStringLiteral("sourcecount"), sources);
    for (int i = 1; i <= sources.toInt(); ++i)
        out.writeString(section, (QStringLiteral("source") + QString::number(i)), folder + d.readString(c, (QStringLiteral("source") + QString::number(i))));
    out.writeString(section, QStringLiteral("status"), favourite ? QStringLiteral("2") : QStringLiteral("1"));
    if (favourite) {
        copy(QStringLiteral("Sex"), QStringLiteral("1"));
        copy(QStringLiteral("ClothType"), QStringLiteral("1"));
    } else {
        out.writeInteger(section, QStringLiteral("Sex"), d.readInteger(c, QStringLiteral("Sex"), 1));
        out.writeInteger(section, QStringLiteral("ClothType"), d.readInteger(c, QStringLiteral("ClothType"), 1));
    }
    const QString sizes = d.readString(c, QStringLiteral("SizeCount"), QStringLiteral("0"));
    out.writeString(section, QStringLiteral("SizeCount"), sizes);
    for (int j = 1; j <= sizes.toInt(); ++j) {
        const QString sj = (QStringLiteral("Size") + QString::number(j));
        copy(sj);
        const int cons = d.readInteger(c, sj + QStringLiteral("_ConsCount"), 0);
        out.writeInteger(section, sj + QStringLiteral("_ConsCount"), cons);
        for (int k = 1; k <= cons; ++k)
            for (const char* part : {"_Type", "_Name", "_Max", "_Min"})
                copy(sj + (QStringLiteral("_Cons") + QString::number(k)) + QLatin1String(part));
    }
    out.writeInteger(section, QStringLiteral("Stype"), d.readInteger(c, QStringLiteral("Stype"), 1));
    const int depts = d.readInteger(QStringLiteral("depart"), kCount, 1);
    out.writeInteger(section, QStringLiteral("DeptCount"), depts);
    for (int i = 0; i < depts; ++i)
        out.writeString(section, (QStringLiteral("Dept") + QString::number(i)), d.readString(QStringLiteral("depart"), (QStringLiteral("dept") + QString::number(i))));
    const int items = d.readInteger(QStringLiteral("items"), kCount, 8);
    out.writeInteger(section, QStringLiteral("ItemsCount"), items);
    for (int i = 1; i <= items; ++i) {
        const QString is = (QStringLiteral("item") + QString::number(i));
        out.writeString(section, (QStringLiteral("Item") + QString::number(i)), d.readString(is, QStringLiteral("depts")));
        out.writeString(section, (QStringLiteral("Itemvalues") + QString::number(i)), d.readString(is, QStringLiteral("values"), QStringLiteral("0,0")));
    }
}

// The keys a generated hairstyle or accessory section starts with: names, page, icon and model.
void writeItemHead(IniFile& out, const QString& s, const QString& folder, const QString& name, const QString& page) {
    out.writeString(s, QStringLiteral("keyname"), name);
    out.writeString(s, QStringLiteral("Caption"), name);
    out.writeString(s, QStringLiteral("Url"), ContentServerRoot() + page);
    out.writeString(s, QStringLiteral("icon"), folder + name + QStringLiteral(".png"));
    out.writeString(s, QStringLiteral("modle"), folder + name + QStringLiteral(".mz"));
}

// The keys every generated hairstyle, accessory and head section ends with.
void writeGeneratedTail(IniFile& out, const QString& s, const QString& status) {
    out.writeString(s, QStringLiteral("status"), status);
    out.writeString(s, QStringLiteral("HeadType"), QStringLiteral("3"));
    out.writeString(s, QStringLiteral("Size"), QStringLiteral("L"));
    out.writeString(s, QStringLiteral("Stype"), QStringLiteral("4"));
}

}  // namespace

QStringList SplitCommaList(const QString& text) {
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool sep = i == text.size() || text[i] == u',' || text[i].isSpace();
        if (sep) {
            if (start >= 0) out << text.mid(start, i - start);
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return out;
}

QString ColourNameOf(const QString& pictureFile) {
    const QString name = QFileInfo(QString(pictureFile).replace(u'\\', u'/')).fileName();
    const qsizetype us = name.indexOf(u'_');
    if (us < 0) return {};
    const qsizetype dot = name.indexOf(u'.');
    return dot > us ? name.mid(us + 1, dot - us - 1) : name.mid(us + 1);
}

QString ContentServerRoot() { return QStringLiteral("http://localhost"); }

void BuildGarmentCatalog() {
    IniFile out(ResolvePath(QStringLiteral("cloths\\cloths.ini")));
    out.beginBatch();
    int n = 0;
    out.writeInteger(kCount, kCount, n);  // first section of the file; the final count is set at the end
    for (const auto& [folder, favourite] : {std::pair{QStringLiteral("cloths\\favorite\\"), true},
                                            std::pair{QStringLiteral("cloths\\standard\\"), false}}) {
        for (const QString& file : FindFiles(ResolvePath(folder), QStringLiteral("*.mz"))) {
            ++n;
            writeGarment(out, (QStringLiteral("cloth") + QString::number(n)), folder, baseName(file), favourite);
        }
    }
    out.writeInteger(kCount, kCount, n);
    out.endBatch();
}

void BuildHairCatalog() {
    IniFile out(ResolvePath(QStringLiteral("hair\\Hair.ini")));
    out.beginBatch();
    int n = 0;
    out.writeInteger(kCount, kCount, n);  // first section of the file; the final count is set at the end
    for (const auto& [folder, sex] : {std::pair{QStringLiteral("hair\\female\\"), 2}, std::pair{QStringLiteral("hair\\male\\"), 1}}) {
        for (const QString& file : FindFiles(ResolvePath(folder), QStringLiteral("*.png"))) {
            const QString name = baseName(file);
            const QString s = (QStringLiteral("hair") + QString::number(++n));
            writeItemHead(out, s, folder, name, QStringLiteral("/a/faxing/"));
            out.writeString(s, QStringLiteral("image"), folder + name + QStringLiteral("_tietu.tga"));
            out.writeInteger(s, QStringLiteral("sex"), sex);
            writeGeneratedTail(out, s, QStringLiteral("1"));
        }
    }
    out.writeInteger(kCount, kCount, n);
    out.endBatch();
}

void BuildAccessoryCatalog(const std::vector<TPeishiType>& categories) {
    IniFile out(ResolvePath(QStringLiteral("Peishi\\Peishi.ini")));
    out.beginBatch();
    int n = 0;
    out.writeInteger(kCount, kCount, n);  // first section of the file; the final count is set at the end
    for (const TPeishiType& cat : categories) {
        for (const auto& [sub, sex] : {std::pair{QStringLiteral("\\female\\"), 2}, std::pair{QStringLiteral("\\male\\"), 1}}) {
            const QString folder = QStringLiteral("peishi\\") + cat.folder + sub;
            for (const QString& file : FindFiles(ResolvePath(folder), QStringLiteral("*.png"))) {
                const QString name = baseName(file);
                const QString s = (QStringLiteral("Peishi") + QString::number(++n));
                writeItemHead(out, s, folder, name, QStringLiteral("/a/peishi/"));
                out.writeInteger(s, QStringLiteral("Item"), cat.number);
                const QString jpg = folder + name + QStringLiteral("_tietu.jpg");
                out.writeString(s, QStringLiteral("image"),
                                QFile::exists(ResolvePath(jpg)) ? jpg : folder + name + QStringLiteral("_tietu.tga"));
                out.writeInteger(s, QStringLiteral("sex"), sex);
                writeGeneratedTail(out, s, QStringLiteral("1"));
            }
        }
    }
    out.writeInteger(kCount, kCount, n);
    out.endBatch();
}

void BuildHeadCatalog() {
    IniFile out(ResolvePath(QStringLiteral("head\\head.ini")));
    out.beginBatch();
    int n = 0;
    out.writeInteger(kCount, kCount, n);  // first section of the file; the final count is set at the end
    struct Folder {
        QString path;
        const char* status;
        const char* sex;
    };
    for (const Folder& f : {Folder{QStringLiteral("head\\female\\"), "1", "2"}, Folder{QStringLiteral("head\\male\\"), "1", "1"},
                            Folder{QStringLiteral("head\\person\\"), "-1", "2"}}) {
        for (const QString& file : FindFiles(ResolvePath(f.path), QStringLiteral("*.bmp"))) {
            const QString name = baseName(file);
            const QString s = (QStringLiteral("head") + QString::number(++n));
            out.writeString(s, QStringLiteral("keyname"), name);
            out.writeString(s, QStringLiteral("Caption"), name);
            out.writeString(s, QStringLiteral("Url"), ContentServerRoot() + u'/');
            out.writeString(s, QStringLiteral("icon"), f.path + file);
            out.writeString(s, QStringLiteral("image"), f.path + file);
            out.writeString(s, QStringLiteral("sex"), QString::fromLatin1(f.sex));
            writeGeneratedTail(out, s, QString::fromLatin1(f.status));
        }
    }
    out.writeInteger(kCount, kCount, n);
    out.endBatch();
}

void BuildHomeMadeCatalog(int sex) {
    const QString folder = sex == 1 ? QStringLiteral("cloths\\diy\\male\\") : QStringLiteral("cloths\\diy\\female\\");
    const QString real = ResolvePath(folder);
    IniFile out(ResolvePath(folder + QStringLiteral("cloths.ini")));
    out.beginBatch();
    int n = 0;
    out.writeInteger(kCount, kCount, n);  // first section of the file; the final count is set at the end
    for (const QString& file : FindFiles(real, QStringLiteral("*.mz"))) {
        const QString name = baseName(file);
        const QString s = (QStringLiteral("cloth") + QString::number(++n));
        out.writeString(s, QStringLiteral("keyname"), name);
        const QStringList jpgs = FindFiles(real, name + QStringLiteral("*.jpg"));
        const QStringList tgas = FindFiles(real, name + QStringLiteral("*.tga"));
        const QStringList& pictures = tgas.isEmpty() ? jpgs : tgas;
        out.writeInteger(s, QStringLiteral("imagetype"), tgas.isEmpty() ? 1 : 2);
        out.writeInteger(s, QStringLiteral("imagecount"), int(pictures.size()));
        for (int i = 0; i < pictures.size(); ++i) out.writeString(s, (QStringLiteral("image") + QString::number(i + 1)), pictures[i]);
    }
    out.writeInteger(kCount, kCount, n);
    out.endBatch();
}

std::vector<TCloth> ReadGarmentCatalog() {
    IniFile ini(ResolvePath(QStringLiteral("cloths\\cloths.ini")));
    IniReadBatch batch_ini(ini);
    const int count = std::max(0, ini.readInteger(kCount, kCount, 0));
    std::vector<TCloth> out(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        TCloth& r = out[size_t(n - 1)];
        const QString s = (QStringLiteral("cloth") + QString::number(n));
        auto str = [&](const char* k) { return ini.readString(s, QString::fromLatin1(k)); };
        r.origin = 0;
        r.index = n - 1;
        r.keyname = str("keyname");
        r.caption = str("Caption");
        r.url = str("Url");
        r.hint = str("Hint");
        r.icon = abs(str("Icon"));
        r.model = abs(str("modle"));
        r.avi = abs(str("avi"));
        r.spec = intOf(ini, s, QStringLiteral("spec"), 20);
        r.nor = intOf(ini, s, QStringLiteral("nor"), 150);
        r.render = intOf(ini, s, QStringLiteral("render"), 0);
        if (r.render != 0) {
            const int rc = intOf(ini, s, QStringLiteral("render_color_count"), 0);
            for (int i = 1; i <= rc; ++i) r.renderColors << ini.readString(s, (QStringLiteral("render_color_") + QString::number(i)));
        }
        const int images = intOf(ini, s, QStringLiteral("imagecount"), 1);
        for (int i = 1; i <= images; ++i) r.images << abs(ini.readString(s, (QStringLiteral("image") + QString::number(i))));
        r.defaultImage = r.images.value(0);
        r.imageType = intOf(ini, s, QStringLiteral("imagetype"), 1);
        const int sources = intOf(ini, s, QStringLiteral("sourcecount"), 1);
        for (int i = 1; i <= sources; ++i) r.sources << abs(ini.readString(s, (QStringLiteral("source") + QString::number(i))));
        r.defaultSource = r.sources.value(0);
        r.status = intOf(ini, s, QStringLiteral("status"), 1);
        r.sex = intOf(ini, s, QStringLiteral("Sex"), 1);
        r.clothType = intOf(ini, s, QStringLiteral("ClothType"), 1);
        const int sizes = intOf(ini, s, QStringLiteral("SizeCount"), 1);
        for (int j = 1; j <= sizes; ++j) {
            const QString sj = (QStringLiteral("Size") + QString::number(j));
            tSizeType st;
            st.name = ini.readString(s, sj);
            st.consCount = intOf(ini, s, sj + QStringLiteral("_ConsCount"), 0);
            for (int k = 1; k <= st.consCount; ++k) {
                const QString ck = sj + (QStringLiteral("_Cons") + QString::number(k));
                st.cons.push_back({intOf(ini, s, ck + QStringLiteral("_Type"), 0), ini.readString(s, ck + QStringLiteral("_Name")),
                                   intOf(ini, s, ck + QStringLiteral("_Max"), 0), intOf(ini, s, ck + QStringLiteral("_Min"), 0)});
            }
            r.sizes.push_back(std::move(st));
        }
        r.stype = intOf(ini, s, QStringLiteral("Stype"), 1);
        const int depts = intOf(ini, s, QStringLiteral("DeptCount"), 1);
        for (int i = 0; i < depts; ++i) r.depts << ini.readString(s, (QStringLiteral("Dept") + QString::number(i)));
        const int items = intOf(ini, s, QStringLiteral("ItemsCount"), 8);
        for (int i = 1; i <= items; ++i) {
            r.items.push_back(SplitCommaList(ini.readString(s, (QStringLiteral("Item") + QString::number(i)))));
            r.itemValues.push_back(SplitCommaList(ini.readString(s, (QStringLiteral("Itemvalues") + QString::number(i)))));
        }
    }
    return out;
}

namespace {

// The fields hairstyle, accessory and head records share.
template <class Record>
void readItemFields(const IniFile& ini, const QString& s, Record& r) {
    r.keyname = ini.readString(s, QStringLiteral("keyname"));
    r.caption = ini.readString(s, QStringLiteral("Caption"));
    r.url = ini.readString(s, QStringLiteral("Url"));
    r.icon = abs(ini.readString(s, QStringLiteral("icon")));
    r.model = abs(ini.readString(s, QStringLiteral("modle")));
    r.image = abs(ini.readString(s, QStringLiteral("image")));
    r.sex = ini.readInteger(s, QStringLiteral("sex"), 1);
    r.status = ini.readInteger(s, QStringLiteral("status"), 2);
    r.size = ini.readString(s, QStringLiteral("Size"));
    r.stype = ini.readInteger(s, QStringLiteral("Stype"), 1);
}

// Reads sections prefix1 … prefix<count> of a catalog whose count is in section "count".
template <class Record, class Fill>
std::vector<Record> readNumberedSections(const char* file, const char* prefix, Fill fill) {
    IniFile ini(ResolvePath(QString::fromLatin1(file)));
    IniReadBatch batch(ini);
    const int count = std::max(0, ini.readInteger(kCount, kCount, 0));
    std::vector<Record> out(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        const QString s = QString::fromLatin1(prefix) + QString::number(n);
        readItemFields(ini, s, out[size_t(n - 1)]);
        fill(ini, s, n, out[size_t(n - 1)]);
    }
    return out;
}

}  // namespace

std::vector<THair> ReadHairCatalog() {
    return readNumberedSections<THair>("hair\\Hair.ini", "hair", [](const IniFile& ini, const QString& s, int, THair& r) {
        r.imageTrans = abs(ini.readString(s, QStringLiteral("imagetrans")));
        r.hairType = ini.readInteger(s, QStringLiteral("hairType"), 1);
    });
}

std::vector<TPeishi> ReadAccessoryCatalog() {
    return readNumberedSections<TPeishi>("Peishi\\Peishi.ini", "Peishi", [](const IniFile& ini, const QString& s, int, TPeishi& r) {
        r.item = ini.readInteger(s, QStringLiteral("Item"), 1);
    });
}

std::vector<THead> ReadHeadCatalog() {
    return readNumberedSections<THead>("head\\head.ini", "head", [](const IniFile& ini, const QString& s, int n, THead& r) {
        r.index = n - 1;
        r.headType = ini.readInteger(s, QStringLiteral("headType"), 1);
    });
}

std::vector<TPeishiType> ReadAccessoryCategories() {
    IniFile ini(ResolvePath(QStringLiteral("Peishi\\Peishitype.ini")));
    IniReadBatch batch_ini(ini);
    const QString s = QStringLiteral("item");
    const int count = std::max(0, ini.readInteger(s, kCount, 0));
    std::vector<TPeishiType> out;
    for (int i = 0; i < count; ++i)
        out.push_back({i, ini.readString(s, (QStringLiteral("item") + QString::number(i))), ini.readString(s, (QStringLiteral("loc") + QString::number(i))),
                       ini.readInteger(s, (QStringLiteral("high") + QString::number(i)), 1)});
    return out;
}

std::vector<TCloth> ReadHomeMadeCatalog(int sex) {
    const QString folder = sex == 1 ? QStringLiteral("cloths\\diy\\male\\") : QStringLiteral("cloths\\diy\\female\\");
    IniFile ini(ResolvePath(folder + QStringLiteral("cloths.ini")));
    IniReadBatch batch_ini(ini);
    const int count = std::max(0, ini.readInteger(kCount, kCount, 0));
    std::vector<TCloth> out(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        TCloth& r = out[size_t(n - 1)];
        const QString s = (QStringLiteral("cloth") + QString::number(n));
        r.origin = 1;
        r.index = n - 1;
        r.keyname = ini.readString(s, QStringLiteral("keyname"));
        r.caption = r.keyname;
        r.url = ini.readString(s, QStringLiteral("Url"));
        r.hint = ini.readString(s, QStringLiteral("Hint"));
        r.avi = abs(ini.readString(s, QStringLiteral("avi")));
        r.imageType = ini.readInteger(s, QStringLiteral("imagetype"), 1);
        const int images = ini.readInteger(s, QStringLiteral("imagecount"), 1);
        for (int i = 1; i <= images; ++i) {
            const QString pic = ini.readString(s, (QStringLiteral("image") + QString::number(i)));
            r.images << (pic.isEmpty() ? QString() : ResolvePath(folder + pic));
        }
        r.defaultImage = r.images.value(0);
        r.icon = ResolvePath(folder + r.keyname + QStringLiteral(".mmz"));
        r.model = ResolvePath(folder + r.keyname + QStringLiteral(".mz"));
    }
    return out;
}

std::vector<TModelInstant> ReadModels(const std::function<int(int)>& itemCount) {
    IniFile ini(ResolvePath(QStringLiteral("model\\ini\\models.ini")));
    IniReadBatch batch_ini(ini);
    const int count = std::max(0, ini.readInteger(QStringLiteral("type"), kCount, 2));
    std::vector<TModelInstant> out(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        TModelInstant& m = out[size_t(n - 1)];
        const QString s = (QStringLiteral("type") + QString::number(n));
        m.row = n;
        m.caption = ini.readString(QStringLiteral("type"), s);
        m.image = abs(ini.readString(s, QStringLiteral("image")));
        m.image3ds = ini.readString(s, QStringLiteral("image3ds"));
        m.sex = ini.readInteger(s, QStringLiteral("sex"), 1);
        m.file3ds = abs(ini.readString(s, QStringLiteral("file3ds")));
        const int k = itemCount ? itemCount(n) : 0;
        for (int i = 1; i <= k; ++i) m.values.emplace_back(i, ini.readFloat(s, (QStringLiteral("value") + QString::number(i)), 0));
    }
    return out;
}

std::vector<TCaculate> ReadBodyKinds() {
    IniFile ini(ResolvePath(QStringLiteral("model\\ini\\caculate.ini")));
    IniReadBatch batch_ini(ini);
    const int count = std::max(0, ini.readInteger(QStringLiteral("type"), kCount, 3));
    std::vector<TCaculate> out;
    for (int n = 1; n <= count; ++n) out.push_back({n - 1, ini.readString(QStringLiteral("type"), (QStringLiteral("type") + QString::number(n)))});
    return out;
}

std::vector<TModelClass> ReadBodyModels() {
    std::vector<TModelClass> out;
    int m = 0;
    for (const auto& [file, sex] : {std::pair{QStringLiteral("model\\ini\\male.ini"), 1}, std::pair{QStringLiteral("model\\ini\\female.ini"), 2}}) {
        IniFile ini(ResolvePath(file));
        IniReadBatch batch_ini(ini);
        const int models = std::max(0, ini.readInteger(QStringLiteral("models"), kCount, 0));
        for (int i = 0; i < models; ++i) {
            ++m;
            TModelClass c;
            c.sex = sex;
            c.departmentCount = ini.readInteger(QStringLiteral("depart"), kCount, 0);
            for (int d = 0; d < c.departmentCount; ++d)
                c.departments << ini.readString(QStringLiteral("depart"), (QStringLiteral("dept") + QString::number(d)));
            c.itemCount = std::max(0, ini.readInteger(QStringLiteral("Items"), kCount, 0));
            for (int k = 1; k <= c.itemCount; ++k) {
                const QString s = QStringLiteral("item%1_%2").arg(m).arg(k);
                tItemClass it;
                it.number = k;
                it.name = ini.readString(s, QStringLiteral("name"));
                it.min = float(ini.readFloat(s, QStringLiteral("min"), 0));
                it.max = float(ini.readFloat(s, QStringLiteral("max"), 0));
                it.defaultValue = float(ini.readFloat(s, QStringLiteral("default"), 0));
                it.dis = float(ini.readFloat(s, QStringLiteral("dis"), 0));
                it.type = ini.readInteger(s, QStringLiteral("type"), 1);
                it.caltype = ini.readInteger(s, QStringLiteral("caltype"), 1);
                for (const QString& v : SplitCommaList(ini.readString(s, QStringLiteral("depts")))) it.depts.push_back(v.toInt());
                for (const QString& v : SplitCommaList(ini.readString(s, QStringLiteral("others")))) it.others.push_back(v.toInt());
                for (const QString& v : SplitCommaList(ini.readString(s, QStringLiteral("Zvalue")))) it.zvalues.push_back(float(ParseReal(v)));
                const QStringList xs = SplitCommaList(ini.readString(s, QStringLiteral("Xvalue")));
                for (const QString& v : xs) it.xvalues.push_back(float(ParseReal(v)));
                it.xTwo = xs.size() == 2 ? 0 : 1;
                it.discount = ini.readInteger(s, QStringLiteral("discount"), 0);
                for (int j = 1; j <= it.discount; ++j) it.disList.push_back(ini.readInteger(s, (QStringLiteral("dis") + QString::number(j)), 0));
                c.items.push_back(std::move(it));
            }
            out.push_back(std::move(c));
        }
    }
    return out;
}

std::vector<THuman> ReadPersons() {
    IniFile ini(ResolvePath(QStringLiteral("model\\ini\\humans.ini")));
    IniReadBatch batch_ini(ini);
    const int count = std::max(0, ini.readInteger(kCount, kCount, 1));
    std::vector<THuman> out(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        THuman& h = out[size_t(n - 1)];
        const QString s = (QStringLiteral("human") + QString::number(n));
        h.name = ini.readString(s, QStringLiteral("name"), QStringLiteral("standard"));
        h.sex = ini.readInteger(s, QStringLiteral("sex"), 2);
        h.headKey = ini.readString(s, QStringLiteral("headinfo"));
        h.hairKey = ini.readString(s, QStringLiteral("hairinfo"));
        h.bodyTexture = ini.readString(s, QStringLiteral("bodyinfo"));
        h.height = ini.readInteger(s, QStringLiteral("high"), 168);
        h.weight = ini.readInteger(s, QStringLiteral("height"), 60);
        h.model = ini.readInteger(s, QStringLiteral("type"), 1);
        h.measureCount = ini.readInteger(s, QStringLiteral("ItemsCount"), 0);
        for (int i = 1; i <= h.measureCount; ++i) h.measures.emplace_back(i, ini.readFloat(s, (QStringLiteral("item") + QString::number(i)), 0));
    }
    return out;
}

}  // namespace mirra
