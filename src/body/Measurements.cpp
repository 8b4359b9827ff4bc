/*
 * Maps height and weight to a body-mass index and to the fat/thin slider value, with an optional
 * rounding of the index to one decimal for the wizard. It also decodes and parses scan-measurement
 * files into named values or one error. OneDecimal rounds by writing the value as text and reading
 * it back, so the wizard and the imported tenths see the same decimal that is shown.
 */
#include "body/Measurements.h"

#include "platform/Numbers.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace mirra {

namespace {

// The value written with one decimal ("0.0") and read back, whatever the locale.
double OneDecimal(double v) {
    // Non-finite values are returned unchanged rather than formatted.
    if (!std::isfinite(v)) return v;
    char buf[64];
    // std::to_chars ignores the locale, so the decimal point is always '.' when the text is read
    // back.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    if (res.ec != std::errc()) return v;
    double out = v;
    // If the read-back fails, out keeps v.
    std::from_chars(buf, res.ptr, out);
    return out;
}

int SliderOf(double bmi) {
    const double raw = (bmi - 15.0) * 7.5 - 50.0;
    // NaN is caught before std::clamp, which gives no defined result for it.
    if (std::isnan(raw)) return 0;
    // Example: BMI 20.761 gives 5.761 × 7.5 − 50 ≈ −6.79, so −7; BMI 15 gives −50, held to −40.
    const double r = std::nearbyint(std::clamp(raw, double(kFatThinMin), double(kFatThinMax)));
    return static_cast<int>(r);
}

QString DecodeText(const QByteArray& bytes) {
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) return text;
    QStringDecoder gb("GB18030");
    // When the UTF-8 decode reports an error, GB18030 decodes the original bytes, BOM included, so
    // a leading U+FEFF is removed below.
    if (!gb.isValid()) return text;  // no such codec here: the replacement characters stay
    text = gb.decode(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

}  // namespace

double Bmi(double heightCm, double weightKg) {
    // The negated test also sends a NaN height to 0.
    if (!(heightCm > 0)) return 0;
    const double m = heightCm / 100.0;
    return weightKg / (m * m);
}

int BmiSliderValue(double heightCm, double weightKg) {
    if (!(heightCm > 0)) return 0;
    return SliderOf(Bmi(heightCm, weightKg));
}

std::optional<int> WizardBmiSliderValue(double heightCm, double weightKg) {
    if (!(heightCm > 0)) return std::nullopt;
    // Example: 180 cm, 75 kg gives 23.148, rounded to 23.1, then 8.1 × 7.5 − 50 = 10.75, so 11.
    return SliderOf(OneDecimal(Bmi(heightCm, weightKg)));
}

double ImportedTenths(double value) { return OneDecimal(value * 10.0); }

ScanParseResult ParseScanMeasurements(const QByteArray& bytes) {
    ScanParseResult out;
    const QString text = DecodeText(bytes);
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();  // a CR before the LF goes with the blanks
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(QStringLiteral("//"))) continue;
        // Skipped lines still count, so the number is the line's place in the file.
        const int number = static_cast<int>(i) + 1;
        const qsizetype eq = line.indexOf(u'=');
        bool ok = false;
        double value = 0;
        // A line without '=' leaves ok false and so fails like an unreadable value.
        if (eq >= 0) value = ParseReal(line.mid(eq + 1).trimmed(), &ok);
        if (!ok) {
            // One bad line discards every measure read before it.
            out.measures.clear();
            out.error = QString::fromUtf8("第%1行的数值无法识别：%2").arg(number).arg(line);
            return out;
        }
        out.measures.push_back({line.left(eq).trimmed(), value, number});
    }
    return out;
}

}  // namespace mirra
