#include "Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include "scene/Container.h"

#include <stdexcept>
#include <string>

namespace mirra::accessorygen {

namespace {
void MakeFolder(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("cannot create the folder of " + path.toStdString());
}
}  // namespace

void SaveTga(const QImage& image, const QString& path) {
    MakeFolder(path);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::string bytes(18, '\0');
    bytes[2] = 2;  // uncompressed true colour
    // X origin 256: nobody places the picture by it, and a zero there makes readers that judge
    // the format from the content take the file for a Windows cursor (its header shape matches).
    bytes[9] = 1;
    bytes[12] = static_cast<char>(argb.width() & 0xff);
    bytes[13] = static_cast<char>(argb.width() >> 8);
    bytes[14] = static_cast<char>(argb.height() & 0xff);
    bytes[15] = static_cast<char>(argb.height() >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;  // top-left origin, 8 alpha bits
    bytes.reserve(bytes.size() + static_cast<size_t>(argb.width()) * argb.height() * 4);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            bytes.push_back(static_cast<char>(qBlue(line[x])));
            bytes.push_back(static_cast<char>(qGreen(line[x])));
            bytes.push_back(static_cast<char>(qRed(line[x])));
            bytes.push_back(static_cast<char>(qAlpha(line[x])));
        }
    }
    // TGA 2.0 footer: no extension or developer areas, then the signature the readers look for.
    bytes.append(8, '\0');
    bytes.append("TRUEVISION-XFILE.");
    bytes.push_back('\0');
    WriteFileBytes(path.toStdString(), bytes);
}

void SaveJpeg(const QImage& image, const QString& path, int quality) {
    MakeFolder(path);
    QImageWriter w(path, "jpg");
    w.setQuality(quality);
    if (!w.write(image.convertToFormat(QImage::Format_RGB32)))
        throw std::runtime_error("cannot write " + path.toStdString());
}

void SavePng(const QImage& image, const QString& path) {
    MakeFolder(path);
    QImageWriter w(path, "png");
    if (!w.write(image)) throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace mirra::accessorygen
