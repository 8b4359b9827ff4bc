/*
 * Text form of reals for the stored files, independent of the locale. FormatReal writes through
 * std::to_chars and rewrites its exponent; ParseReal reads through std::from_chars after handling
 * a plus sign and a decimal comma.
 */
#include "platform/Numbers.h"

#include <charconv>
#include <string>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mirra {

int64_t Round(float x) {
    // nearbyintf honours the current rounding mode; the program never leaves round-to-nearest-even.
    return static_cast<int64_t>(std::nearbyintf(x));
}

QString FormatReal(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    // to_chars is locale-independent; "1.5e-06" -> "1.5E-6", "1e+16" -> "1E16"
    std::string s(buf, res.ptr);
    const auto e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        // atoi takes the exponent's sign and drops leading zeros: "+16" gives 16, "-06" gives -6.
        int exp = std::atoi(s.c_str() + e + 1);
        s = mant + "E" + std::to_string(exp);
    }
    // to_chars writes -0.0 as "-0".
    if (s == "-0") s = "0";
    return QString::fromLatin1(s.c_str());
}

double ParseReal(const QString& text, bool* ok) {
    QString t = text.trimmed();
    // Only when there is one comma and no dot: "1,5" gives 1.5, while "1,000,5" keeps its commas
    // and fails.
    if (!t.contains(u'.') && t.count(u',') == 1) t.replace(u',', u'.');
    const QByteArray bytes = t.toLatin1();
    const char* begin = bytes.constData();
    bool good = !bytes.isEmpty();
    double v = 0;
    if (good) {
        if (*begin == '+') ++begin;  // from_chars takes no plus sign
        const auto res = std::from_chars(begin, bytes.constData() + bytes.size(), v);
        // Trailing text fails ("1.5x"), and "inf" or "nan" are read but fail the finiteness check.
        good = res.ec == std::errc() && res.ptr == bytes.constData() + bytes.size() && std::isfinite(v);
    }
    if (ok) *ok = good;
    return good ? v : 0.0;
}

}  // namespace mirra
