#include "FaceDetect.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#ifndef MIRRA_OPENCV_CASCADE_DIR
#define MIRRA_OPENCV_CASCADE_DIR "/usr/share/opencv4/haarcascades"
#endif

namespace mirra {

namespace {

// Sizes of the working copies.
constexpr int kFaceSearchSide = 640;  // longest side of the face search copy
constexpr int kWorkSide = 1280;       // longest side of the copy the eyes are measured on
constexpr double kNormFaceWidth = 200;  // face box width the eye search works at

// Where the pupils lie in a Haar face box, as fractions of its width and height (measured on
// frontal portraits with the frontal face cascades).
constexpr double kEyeX[2] = {0.315, 0.685};
constexpr double kEyeY = 0.385;
// Iris radius as a fraction of the face box width.
constexpr double kIrisRadius = 0.045;

struct Cascades {
    cv::CascadeClassifier face, faceAlt, eye, eyeGlasses, eyeLeft, eyeRight;
    QString error;
};

std::mutex& cascadeLock() {
    static std::mutex m;
    return m;
}

// Loaded once; callers hold cascadeLock() while using them.
Cascades& cascades() {
    static std::unique_ptr<Cascades> c;
    if (c) return *c;
    c = std::make_unique<Cascades>();
    const QDir dir(CascadeFolder());
    auto load = [&](cv::CascadeClassifier& k, const char* name, bool required) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        if (!QFileInfo::exists(path) || !k.load(QFile::encodeName(path).toStdString())) {
            if (required && c->error.isEmpty()) c->error = QStringLiteral("cannot load the cascade %1").arg(path);
        }
    };
    load(c->face, "haarcascade_frontalface_alt2.xml", true);
    load(c->faceAlt, "haarcascade_frontalface_default.xml", false);
    load(c->eye, "haarcascade_eye.xml", false);
    load(c->eyeGlasses, "haarcascade_eye_tree_eyeglasses.xml", false);
    load(c->eyeLeft, "haarcascade_lefteye_2splits.xml", false);
    load(c->eyeRight, "haarcascade_righteye_2splits.xml", false);
    return *c;
}

// 8-bit grey copy of `photo` whose longest side is at most `side` (area averaging).
cv::Mat greyCopy(const QImage& photo, int side, double& scale) {
    QImage src = photo;
    switch (src.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_Grayscale8:
        break;
    default:
        src = src.convertToFormat(QImage::Format_RGB32);
    }
    const bool grey = src.format() == QImage::Format_Grayscale8;
    const cv::Mat wrap(src.height(), src.width(), grey ? CV_8UC1 : CV_8UC4, const_cast<uchar*>(src.constBits()),
                       size_t(src.bytesPerLine()));
    const int longest = std::max(src.width(), src.height());
    scale = longest > side ? double(side) / longest : 1.0;
    cv::Mat small;
    if (scale < 1.0) {
        const cv::Size to(std::max(1, int(std::lround(src.width() * scale))),
                          std::max(1, int(std::lround(src.height() * scale))));
        cv::resize(wrap, small, to, 0, 0, cv::INTER_AREA);
    } else {
        small = wrap;
    }
    cv::Mat out;
    if (grey)
        out = small.clone();
    else
        cv::cvtColor(small, out, cv::COLOR_BGRA2GRAY);  // QImage's 32-bit formats are B, G, R, A in memory
    return out;
}

std::optional<cv::Rect> largestFace(cv::CascadeClassifier& k, const cv::Mat& img, int neighbours) {
    if (k.empty()) return std::nullopt;
    std::vector<cv::Rect> faces;
    // A face for the editor fills a fair part of the photo; smaller scales cost the most time.
    const int minSide = std::max(24, std::min(img.cols, img.rows) / 10);
    k.detectMultiScale(img, faces, 1.1, neighbours, 0, cv::Size(minSide, minSide));
    if (faces.empty()) return std::nullopt;
    return *std::max_element(faces.begin(), faces.end(),
                             [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
}

// The largest face found quickly: a pass on a half-size copy finds where it is, and the full
// copy is searched only around that place and near that size. Empty when the coarse pass finds
// nothing (the caller then searches the whole copy).
std::optional<cv::Rect> largestFaceCoarseToFine(cv::CascadeClassifier& k, const cv::Mat& img, int neighbours) {
    if (k.empty() || std::min(img.cols, img.rows) < 160) return std::nullopt;
    cv::Mat half;
    cv::resize(img, half, cv::Size(img.cols / 2, img.rows / 2), 0, 0, cv::INTER_AREA);
    const std::optional<cv::Rect> coarse = largestFace(k, half, neighbours);
    if (!coarse) return std::nullopt;
    const cv::Rect guess(coarse->x * 2, coarse->y * 2, coarse->width * 2, coarse->height * 2);
    const int margin = guess.width * 2 / 5;
    const cv::Rect roi = cv::Rect(guess.x - margin, guess.y - margin, guess.width + 2 * margin, guess.height + 2 * margin) &
                         cv::Rect(0, 0, img.cols, img.rows);
    std::vector<cv::Rect> faces;
    k.detectMultiScale(img(roi), faces, 1.1, neighbours, 0, cv::Size(guess.width * 3 / 4, guess.width * 3 / 4),
                       cv::Size(guess.width * 4 / 3, guess.width * 4 / 3));
    if (faces.empty()) return guess;  // the coarse box stands
    cv::Rect best = *std::max_element(faces.begin(), faces.end(),
                                      [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
    best.x += roi.x;
    best.y += roi.y;
    return best;
}

// The darkest round blob near `guess` (the pupil), in the coordinates of `grey`. `iris` is the
// expected iris radius; the window reaches `reachX`, `reachY` either side of the guess.
cv::Point2d refinePupil(const cv::Mat& grey, cv::Point2d guess, double iris, double reachX, double reachY,
                        double pull) {
    const cv::Rect bounds(0, 0, grey.cols, grey.rows);
    const int pad = int(std::ceil(iris * 2));
    const cv::Rect win = cv::Rect(int(std::floor(guess.x - reachX)) - pad, int(std::floor(guess.y - reachY)) - pad,
                                  int(std::ceil(2 * reachX)) + 2 * pad, int(std::ceil(2 * reachY)) + 2 * pad) &
                         bounds;
    if (win.width < 3 || win.height < 3) return guess;
    cv::Mat patch;
    grey(win).convertTo(patch, CV_32F);
    cv::GaussianBlur(patch, patch, cv::Size(), std::max(0.8, iris * 0.6));
    double lo = 0, hi = 0;
    cv::minMaxLoc(patch, &lo, &hi);
    const double range = std::max(1.0, hi - lo);
    // Darkness plus a pull towards the guess, so brows, lashes and glasses frames lose to the pupil.
    double best = 1e30;
    cv::Point bestAt(-1, -1);
    for (int y = 0; y < patch.rows; ++y) {
        const float* row = patch.ptr<float>(y);
        const double dy = (win.y + y + 0.5 - guess.y) / reachY;
        if (std::abs(dy) > 1) continue;
        for (int x = 0; x < patch.cols; ++x) {
            const double dx = (win.x + x + 0.5 - guess.x) / reachX;
            if (std::abs(dx) > 1) continue;
            const double s = row[x] + pull * range * (dx * dx + dy * dy);
            if (s < best) {
                best = s;
                bestAt = {x, y};
            }
        }
    }
    if (bestAt.x < 0) return guess;
    // Sub-pixel centre: darkness-weighted centroid within one iris radius of the darkest point.
    const double v0 = patch.at<float>(bestAt);
    cv::Mat ring;
    double sw = 0, sx = 0, sy = 0, mean = 0;
    int n = 0;
    const int r = std::max(1, int(std::lround(iris)));
    for (int y = std::max(0, bestAt.y - r); y <= std::min(patch.rows - 1, bestAt.y + r); ++y)
        for (int x = std::max(0, bestAt.x - r); x <= std::min(patch.cols - 1, bestAt.x + r); ++x) {
            mean += patch.at<float>(y, x);
            ++n;
        }
    mean /= std::max(1, n);
    const double cut = v0 + 0.5 * (mean - v0);
    for (int y = std::max(0, bestAt.y - r); y <= std::min(patch.rows - 1, bestAt.y + r); ++y)
        for (int x = std::max(0, bestAt.x - r); x <= std::min(patch.cols - 1, bestAt.x + r); ++x) {
            if ((x - bestAt.x) * (x - bestAt.x) + (y - bestAt.y) * (y - bestAt.y) > r * r) continue;
            const double w = cut - patch.at<float>(y, x);
            if (w <= 0) continue;
            sw += w;
            sx += w * (x + 0.5);
            sy += w * (y + 0.5);
        }
    if (sw <= 0) return {win.x + bestAt.x + 0.5, win.y + bestAt.y + 0.5};
    return {win.x + sx / sw, win.y + sy / sw};
}

struct EyeCandidate {
    cv::Point2d centre;
    double width = 0;
    double score = 1e30;
};

// The best eye box of all cascades within `roi` of the normalised face picture.
std::optional<EyeCandidate> findEye(Cascades& c, const cv::Mat& face, const cv::Rect& roi, cv::Point2d expected,
                                    double faceW) {
    const cv::Rect r = roi & cv::Rect(0, 0, face.cols, face.rows);
    if (r.width < 12 || r.height < 12) return std::nullopt;
    const cv::Mat part = face(r);
    std::optional<EyeCandidate> best;
    const int minSide = std::max(10, int(faceW * 0.12));
    const int maxSide = int(faceW * 0.5);
    for (cv::CascadeClassifier* k : {&c.eye, &c.eyeGlasses, &c.eyeLeft, &c.eyeRight}) {
        if (best && best->score < 0.06) break;  // a close, well-sized eye: the others need not look
        if (k->empty()) continue;
        std::vector<cv::Rect> found;
        k->detectMultiScale(part, found, 1.05, 2, 0, cv::Size(minSide, minSide), cv::Size(maxSide, maxSide));
        for (const cv::Rect& e : found) {
            EyeCandidate cand;
            // Eye boxes put the pupil a little below their middle.
            cand.centre = {r.x + e.x + e.width * 0.5, r.y + e.y + e.height * 0.55};
            cand.width = e.width;
            const double d = std::hypot(cand.centre.x - expected.x, (cand.centre.y - expected.y) * 1.5) / faceW;
            const double size = std::abs(std::log(e.width / (faceW * 0.26)));
            cand.score = d + 0.05 * size;
            if (d > 0.16) continue;
            if (!best || cand.score < best->score) best = cand;
        }
    }
    return best;
}

struct EyeSearch {
    cv::Rect2d face;                    // continuous pixels of the working copy
    std::array<cv::Point2d, 2> pupils;  // the same
    std::array<bool, 2> measured{};
};

// The pupils within the face box `box` of `work`.
EyeSearch locateEyes(Cascades& c, const cv::Mat& work, const cv::Rect2d& box) {
    EyeSearch res;
    res.face = box;
    const double fx = box.x, fy = box.y, fw = box.width, fh = box.height;

    // The upper face at a fixed width, grey and locally equalised (uneven light).
    const double norm = kNormFaceWidth / fw;
    const double top = fy + 0.1 * fh, bottom = fy + 0.7 * fh;
    const double left = fx - 0.05 * fw, right = fx + 1.05 * fw;
    // Source rectangle in the working copy mapped by an affine warp (it may reach past the edges).
    const cv::Size normSize(int(std::lround((right - left) * norm)), int(std::lround((bottom - top) * norm)));
    cv::Mat toNorm = (cv::Mat_<double>(2, 3) << norm, 0, -left * norm + 0.5 * norm - 0.5, 0, norm,
                      -top * norm + 0.5 * norm - 0.5);
    cv::Mat upper;
    cv::warpAffine(work, upper, toNorm, normSize, norm < 1 ? cv::INTER_AREA : cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::Mat upperEq;
    cv::createCLAHE(2.0, cv::Size(4, 4))->apply(upper, upperEq);

    // Normalised face frame: face box left edge at x = 0.05 W, top at y = -0.1 H.
    const double W = kNormFaceWidth, H = fh * norm;
    auto normPoint = [&](double ax, double ay) { return cv::Point2d(0.05 * W + ax * W, (ay - 0.1) * H); };
    const double iris = kIrisRadius * W;

    std::array<std::optional<EyeCandidate>, 2> eyes;
    for (int side = 0; side < 2; ++side) {
        const cv::Point2d expected = normPoint(kEyeX[side], kEyeY);
        const double x0 = side == 0 ? normPoint(0.02, 0).x : normPoint(0.48, 0).x;
        const double x1 = side == 0 ? normPoint(0.52, 0).x : normPoint(0.98, 0).x;
        const cv::Rect roi(int(x0), int(normPoint(0, 0.15).y), int(x1 - x0), int(normPoint(0, 0.6).y - normPoint(0, 0.15).y));
        eyes[size_t(side)] = findEye(c, upperEq, roi, expected, W);
    }
    // Two eyes that cannot belong to one face: keep the one nearer to where an eye should be.
    if (eyes[0] && eyes[1]) {
        const double dx = eyes[1]->centre.x - eyes[0]->centre.x, dy = eyes[1]->centre.y - eyes[0]->centre.y;
        if (dx < 0.25 * W || dx > 0.6 * W || std::abs(dy) > 0.35 * dx)
            eyes[eyes[0]->score <= eyes[1]->score ? 1 : 0].reset();
    }
    std::array<cv::Point2d, 2> pupils;
    for (int side = 0; side < 2; ++side) {
        const auto& e = eyes[size_t(side)];
        if (e) {
            pupils[size_t(side)] = refinePupil(upper, e->centre, iris, 0.3 * e->width, 0.2 * e->width, 0.35);
            res.measured[size_t(side)] = true;
        }
    }
    for (int side = 0; side < 2; ++side) {
        if (eyes[size_t(side)]) continue;
        // Mirror the other eye about the face's middle when it was seen; else the face box's proportions.
        cv::Point2d guess = normPoint(kEyeX[side], kEyeY);
        if (eyes[size_t(1 - side)]) {
            const double mid = normPoint(0.5, 0).x;
            guess = {2 * mid - pupils[size_t(1 - side)].x, pupils[size_t(1 - side)].y};
        }
        pupils[size_t(side)] = refinePupil(upper, guess, iris, 2.0 * iris, 1.5 * iris, 0.8);
    }
    // Back to the working copy.
    for (int side = 0; side < 2; ++side)
        res.pupils[size_t(side)] = {pupils[size_t(side)].x / norm + left, pupils[size_t(side)].y / norm + top};
    return res;
}

}  // namespace

QString CascadeFolder() {
    const QString env = qEnvironmentVariable("MIRRA_CASCADE_DIR");
    return env.isEmpty() ? QStringLiteral(MIRRA_OPENCV_CASCADE_DIR) : env;
}

FaceDetection DetectFace(const QImage& photo) {
    FaceDetection out;
    if (photo.isNull()) {
        out.error = QStringLiteral("empty photo");
        return out;
    }
    double workScale = 1;
    const cv::Mat work = greyCopy(photo, kWorkSide, workScale);
    double smallScale = 1;
    cv::Mat small;
    {
        const int longest = std::max(work.cols, work.rows);
        smallScale = longest > kFaceSearchSide ? double(kFaceSearchSide) / longest : 1.0;
        if (smallScale < 1)
            cv::resize(work, small, cv::Size(std::max(1, int(std::lround(work.cols * smallScale))),
                                             std::max(1, int(std::lround(work.rows * smallScale)))),
                       0, 0, cv::INTER_AREA);
        else
            small = work.clone();
    }
    cv::equalizeHist(small, small);

    std::lock_guard lock(cascadeLock());
    Cascades& c = cascades();
    if (!c.error.isEmpty()) {
        out.error = c.error;
        return out;
    }
    // Face passes, cheapest first: the alt2 cascade on the picture, then on copies with thin dark
    // lines closed (heavy spectacle frames hide a face from the cascades), the default cascade
    // (more false hits) last, asking more of it. The first face with an eye seen wins; a face
    // without one is kept only when no pass finds better.
    std::optional<EyeSearch> firstHit;
    cv::Mat closed[2];
    auto closedCopy = [&](int i) -> const cv::Mat& {
        if (closed[i].empty()) {
            const int k = std::max(3, int(std::lround(std::max(small.cols, small.rows) / (i ? 130.0 : 90.0))) | 1);
            cv::morphologyEx(small, closed[i], cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)));
        }
        return closed[i];
    };
    for (int pass = 0; pass < 5; ++pass) {
        const bool alt2 = pass < 3;
        const int copy = alt2 ? pass : pass - 3;  // 0 = plain, 1 and 2 = closed
        const cv::Mat& img = copy == 0 ? small : closedCopy(copy - 1);
        std::optional<cv::Rect> hit;
        if (pass == 0) hit = largestFaceCoarseToFine(c.face, img, 3);
        if (!hit) hit = largestFace(alt2 ? c.face : c.faceAlt, img, alt2 ? 3 : 5);
        if (!hit) continue;
        const cv::Rect2d box(hit->x / smallScale, hit->y / smallScale, hit->width / smallScale, hit->height / smallScale);
        EyeSearch e = locateEyes(c, work, box);
        if (e.measured[0] || e.measured[1]) {
            firstHit = e;
            break;
        }
        if (!firstHit) firstHit = e;
    }
    if (!firstHit) return out;
    const EyeSearch& e = *firstHit;
    out.found = true;
    out.face = QRectF(e.face.x / workScale, e.face.y / workScale, e.face.width / workScale, e.face.height / workScale);
    for (int side = 0; side < 2; ++side) {
        out.eyes[size_t(side)] = QPointF(e.pupils[size_t(side)].x / workScale, e.pupils[size_t(side)].y / workScale);
        out.eyeMeasured[size_t(side)] = e.measured[size_t(side)];
    }
    return out;
}

}  // namespace mirra
