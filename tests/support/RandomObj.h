/*
 * RandomObj seeds one mt19937 and draws from it for every choice it makes: the kind of each line,
 * the numbers, the face shapes and the indices. RandomNumber turns one drawn value into text in
 * one of six formats. RandomObj counts the `v`, `vt` and `vn` lines it has written, and it writes
 * no face until there are at least three positions, one texture coordinate and one normal. Because
 * of that, every index points at an element that already exists.
 */
#pragma once
// Deterministic random OBJ text for tests: several `o`/`g` objects, `v`, `vt`, `vn` in mixed
// number formats, polygons of 3..6 corners in every index form with positive and negative
// indices, comments and skipped statements. Only characters of the scramble alphabet.

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace mirra::test {

// Draws the value first and the format second. Example: for v = 123.456, case 1 prints 0.123456,
// case 3 prints 123 and case 4 prints 1.23456e-05. The longest output, %.17g of a value up to 300
// in size, fits easily in the 64-byte buffer.
inline std::string RandomNumber(std::mt19937& rng) {
    std::uniform_real_distribution<double> value(-300.0, 300.0);
    char buf[64];
    const double v = value(rng);
    // The text depends on the exact sequence of draws, so reordering these calls changes every
    // later line for a given seed.
    switch (rng() % 6) {
        case 0:
            std::snprintf(buf, sizeof buf, "%.6f", v);
            break;
        case 1:
            std::snprintf(buf, sizeof buf, "%g", v / 1000);
            break;
        case 2:
            std::snprintf(buf, sizeof buf, "%.4e", v);
            break;
        case 3:
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
            break;
        case 4:
            std::snprintf(buf, sizeof buf, "%.9g", v * 1e-7);
            break;
        default:
            std::snprintf(buf, sizeof buf, "%.17g", v);
            break;
    }
    return buf;
}

// About `lines` lines, separated by "\r\n" when crlf is set; no line end after the last line
// when `finalNewline` is false.
inline std::string RandomObj(uint32_t seed, size_t lines, bool crlf = false, bool finalNewline = true) {
    // The same seed always gives the same text, as long as the standard library is the same.
    std::mt19937 rng(seed);
    std::string out;
    const char* eol = crlf ? "\r\n" : "\n";
    // nv, nt and nn count the elements written so far. written counts the output lines, header
    // lines included.
    size_t nv = 0, nt = 0, nn = 0, written = 0;
    auto line = [&](const std::string& s) {
        out += s;
        out += eol;
        ++written;
    };
    // Needs count > 0, which the branch order guarantees. Example: with count = 5 and i = 1, the
    // absolute form is "2" and the relative form is "-4". Both name the second element, because -4
    // counts back from the fifth.
    auto index = [&](size_t count) {
        const size_t i = rng() % count;  // 0-based
        const bool relative = rng() % 3 == 0;
        std::string s = relative ? "-" : "";
        s += std::to_string(relative ? count - i : i + 1);
        return s;
    };
    // These two header lines count toward `lines`. The loop adds exactly one line per pass, so the
    // output always has max(lines, 2) lines.
    line("# random test mesh " + std::to_string(seed));
    line("mtllib test.mtl");
    while (written < lines) {
        // The bands: 0..2 object or group, 3..34 position, 35..47 texture coordinate, 48..59
        // normal, 60..94 face, 95..96 comment, 97 usemtl, 98 smoothing, 99 empty line. The
        // nv/nt/nn checks override a band until each kind exists.
        const unsigned kind = rng() % 100;
        if (kind < 3) {
            // The suffix is the line count at that point, so no two object or group names repeat.
            line((rng() % 2 ? "o part_" : "g part_") + std::to_string(written));
        } else if (kind < 35 || nv < 3) {
            std::string s = "v " + RandomNumber(rng) + " " + RandomNumber(rng) + " " + RandomNumber(rng);
            if (rng() % 20 == 0) s += " 1.0";
            line(s);
            ++nv;
        } else if (kind < 48 || nt == 0) {
            line("vt " + RandomNumber(rng) + " " + RandomNumber(rng));
            ++nt;
        } else if (kind < 60 || nn == 0) {
            line("vn " + RandomNumber(rng) + " " + RandomNumber(rng) + " " + RandomNumber(rng));
            ++nn;
        } else if (kind < 95) {
            // Every corner of one face uses the same form: 0 gives v, 1 gives v/vt, 2 gives v//vn
            // and 3 gives v/vt/vn.
            const unsigned form = rng() % 4;
            const size_t corners = 3 + rng() % 4;
            std::string s = "f";
            for (size_t c = 0; c < corners; ++c) {
                s += ' ';
                s += index(nv);
                if (form == 1 || form == 3) {
                    s += '/';
                    s += index(nt);
                }
                if (form == 2) s += '/';
                if (form == 2 || form == 3) {
                    s += '/';
                    s += index(nn);
                }
            }
            line(s);
        } else if (kind < 97) {
            line("# comment " + std::to_string(rng() % 1000));
        } else if (kind < 98) {
            line("usemtl skin");
        } else if (kind < 99) {
            line("s " + std::to_string(rng() % 2));
        } else {
            line("");
        }
    }
    // Removes exactly one line end: two characters for "\r\n", one for "\n".
    if (!finalNewline) out.resize(out.size() - std::char_traits<char>::length(eol));
    return out;
}

}  // namespace mirra::test
