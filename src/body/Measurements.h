#pragma once
// Height and weight to the fat/thin slider, and body measures imported from a scan file.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace mirra {

// Body-mass index; 0 when the height is not above 0.
double Bmi(double heightCm, double weightKg);
// Fat/thin slider value of height and weight: Round((BMI - 15) * 7.5 - 50), halves to even,
// held to -40 … 80; 0 when the height is not above 0.
int BmiSliderValue(double heightCm, double weightKg);
// The same with the BMI first rounded to one decimal; nullopt when the height is not above 0.
std::optional<int> WizardBmiSliderValue(double heightCm, double weightKg);

inline constexpr int kFatThinMin = -40;
inline constexpr int kFatThinMax = 80;

struct ScanMeasure {
    QString name;
    double value;  // in the displayed unit (cm)
    int line;      // 1-based
};
struct ScanParseResult {
    std::vector<ScanMeasure> measures;
    QString error;  // empty on success
};

// A scan measurement file: UTF-8 (a BOM accepted), or GB18030 when the bytes are not valid UTF-8;
// one `name=value` per line, blanks around both allowed; empty lines and lines starting with "#"
// or "//" are skipped. The whole file is read first: a line without "=" or whose value is not a
// number gives an error naming the line ("第3行的数值无法识别：腰围=abc") and no measures.
// Names are returned as they are; matching them to parameters is the caller's.
ScanParseResult ParseScanMeasurements(const QByteArray& bytes);

// Tenths of an imported value as the slider takes them: value * 10 written with one decimal and
// read back (168.53 -> 1685.3). The slider gets Round(w), the label and the person w / 10.
double ImportedTenths(double value);

}  // namespace mirra
