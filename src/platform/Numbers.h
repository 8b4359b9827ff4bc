#pragma once
// Number conventions of the stored files.

#include <QString>
#include <cstdint>

namespace mirra {

// Nearest integer, halves to even, computed on the single-precision value.
int64_t Round(float x);

// General real format with 15 significant digits and '.' whatever the locale:
// a single 0.1 widened to double is written "0.100000001490116"; 168.5 is "168.5".
QString FormatReal(double value);

// Reads a real written with '.' (or ',' when the text has no '.'); ok is false for anything else.
double ParseReal(const QString& text, bool* ok = nullptr);

}  // namespace mirra
