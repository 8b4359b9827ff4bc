// libFuzzer target over the item address and item path parsers (addresses of the content site,
// item paths handed over by another process). Byte 0 bit 0 set: the rest is an item path; clear:
// an address under the content folder prefix (bit 1 set: the prefix is put in front here, so the
// segment rules are reached).

#include "FuzzSupport.h"
#include "online/ItemAddress.h"

#include <QString>

using namespace mirra;
using mirra::fuzz::Check;

namespace {

const QString kPrefix = QStringLiteral("http://127.0.0.1:8080/data/files/mirra/");
const QString kProgram = QStringLiteral("/opt/mirra");

bool segmentSafe(const QString& s) {
    if (s.isEmpty() || s == u"." || s == u"..") return false;
    for (QChar c : s)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

// What a parsed request must hold whatever the input: every part is one safe segment, the two
// folder spellings agree, and the marker lies inside the item's folder.
void checkRequest(const ItemRequest& r) {
    Check(r.Folder.endsWith(u'\\') && r.WebFolder.endsWith(u'/'), "folders end with a separator");
    Check(QString(r.Folder).replace(u'\\', u'/') == r.WebFolder, "both folder spellings agree");
    const QStringList folders = r.WebFolder.chopped(1).split(u'/');
    Check(!folders.isEmpty(), "an item has a folder");
    for (const QString& s : folders) Check(segmentSafe(s), "folder segments are safe");
    Check(segmentSafe(r.Name), "the name is one safe segment");
    const QString top = folders.front();
    Check(top == u"cloths" || top == u"hair" || top == u"Peishi" || top == u"head" || top == u"Scene",
          "the top folder is an item folder in its canonical spelling");
    Check(r.markerFile().startsWith(r.Folder + r.Name), "the marker is in the item's folder");
    if (r.kind == ItemKind::Accessory) Check(AccessoryCategoryOf(r.Folder) >= 0, "accessories have a category");
    if (r.kind == ItemKind::Background2D || r.kind == ItemKind::Background3D)
        Check(folders.size() >= 2 && folders[0] == u"Scene", "backgrounds lie under Scene");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QString why;
    if (data[0] & 1) {
        const auto r = ParseItemPath(text, kProgram, &why);
        if (!r) {
            Check(!why.isEmpty(), "a refused path says why");
            return 0;
        }
        checkRequest(*r);
        // The path of a request names the same request (a dotted name would lose its last part as
        // an extension).
        if (!r->Name.contains(u'.') && r->Name == r->Name.trimmed()) {
            const auto back = ParseItemPath(ItemPathOf(*r), kProgram);
            Check(back && back->kind == r->kind && back->Folder == r->Folder && back->Name == r->Name,
                  "an item path round-trips");
        }
        return 0;
    }
    const QString address = (data[0] & 2) ? kPrefix + text : text;
    const auto r = ParseItemAddress(address, kPrefix, &why);
    if (!r) {
        Check(!why.isEmpty(), "a refused address says why");
        return 0;
    }
    checkRequest(*r);
    Check(PackageUrlOf(*r, kPrefix).startsWith(kPrefix), "the package lies under the content folder");
    const auto back = ParseItemAddress(PackageUrlOf(*r, kPrefix), kPrefix);
    Check(back && back->kind == r->kind && back->Folder == r->Folder && back->Name == r->Name,
          "a package address names the same item");
    return 0;
}
