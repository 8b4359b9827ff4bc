#pragma once
// Writing the pictures of items: TGA with alpha, JPEG, PNG. Each throws std::runtime_error on
// failure and creates the folder when missing.

#include <QImage>
#include <QString>

namespace mirra::accessorygen {

// Uncompressed 32-bit TGA 2.0 (with the footer Qt's reader requires), rows stored top first,
// eight alpha bits.
void SaveTga(const QImage& image, const QString& path);
void SaveJpeg(const QImage& image, const QString& path, int quality = 92);
void SavePng(const QImage& image, const QString& path);

}  // namespace mirra::accessorygen
