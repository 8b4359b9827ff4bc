#pragma once
// Small star-mode fixtures written into a program folder: containers, OBJ texts and pictures.

#include "scene/Container.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <string>

namespace mirra::startest {

inline void WriteBytes(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write fixture");
    f.write(bytes.data(), qint64(bytes.size()));
}

inline void WriteContainer(const QString& path, std::string text, LineRule rule) {
    ScramblePayload(text, rule);
    WriteBytes(path, PackContainerBytes(text));
}

inline void WritePicture(const QString& path, QColor colour) {
    QDir().mkpath(QFileInfo(path).path());
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(colour);
    img.save(path);
}

// An uncompressed 32-bit TGA (Qt reads TGA through its plugin but does not write it).
inline void WriteTga(const QString& path, QColor colour) {
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = 2;
    b[14] = 2;
    b[16] = 32;
    b[17] = 8;
    for (int i = 0; i < 4; ++i) b += std::string{char(colour.blue()), char(colour.green()), char(colour.red()), char(255)};
    b += std::string(8, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0');
    WriteBytes(path, b);
}

}  // namespace mirra::startest
