// mirra-face: finds the face and eyes on a photo and cuts the 466 x 565 face picture out of it,
// with the head editor's automatic placement.

#include "face/PhotoAlign.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageWriter>

#include "../common/ToolMain.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Shown for --help and handed to tool::Run with the usage errors. The handlers below throw
// UsageError for command-line mistakes and Failure for everything else, which this text lists as
// statuses 2 and 1.
constexpr const char* kUsage = R"(usage:
  mirra-face detect PHOTO      prints  face X Y W H  and  eyes LX LY RX RY  (photo pixels)
  mirra-face template          prints  eyes LX LY RX RY  (the template's pupils, face-picture pixels)
  mirra-face cut PHOTO OUT     writes the 466 x 565 face picture (BMP, or by OUT's extension) with the
                               automatic placement and prints  eyes LX LY RX RY  where the photo's
                               eyes landed in OUT
  mirra-face --help

The photo is turned upright by its EXIF orientation. Coordinates are continuous pixels (the centre of
pixel (i, j) is (i + 0.5, j + 0.5)); L is the eye on the picture's left. The template is
model/3ds/dp-lunkuo.png in the program folder (MIRRA_HOME, else this program's folder).
Exit status: 0 done, 1 failed (no face, unreadable photo or template), 2 bad command line.
)";

using mirra::tool::Failure;
using mirra::tool::UsageError;

std::string Utf8(const QString& s) { return s.toStdString(); }

// Requires an exact count and words the message by it, e.g. cut with one file gives "'cut' takes 2
// files, got 1"; zero reads "no file".
void ExpectFiles(const std::string& command, const std::vector<std::string>& files, size_t n) {
    if (files.size() != n)
        throw UsageError{"'" + command + "' takes " + (n == 0 ? std::string("no file") : n == 1 ? std::string("one file") : std::to_string(n) + " files") +
                         ", got " + std::to_string(files.size())};
}

// One decimal per coordinate, printed in the order the caller passes them; callers pass eyes[0]
// first, which the usage calls L, the eye on the picture's left.
void PrintEyes(const QPointF& l, const QPointF& r) {
    std::printf("eyes %.1f %.1f %.1f %.1f\n", l.x(), l.y(), r.x(), r.y());
}

// The checks go from most to least basic: an undecodable image, then a detector error, then a
// photo searched without a face. Each case gets its own message, and a returned photo always has
// both an image and a found face.
mirra::LoadedPhoto LoadWithFace(const std::string& file) {
    mirra::LoadedPhoto p = mirra::LoadPhoto(QString::fromStdString(file), true);
    if (p.image.isNull()) throw Failure{Utf8(p.error)};
    if (!p.face.error.isEmpty()) throw Failure{"face detection: " + Utf8(p.face.error)};
    if (!p.face.found) throw Failure{"no face found on '" + file + "'"};
    return p;
}

// A null or zero-area size is treated as an unreadable template. The returned size is the face
// picture's size, which Cut passes to the placement, the cut-out and the eye transform.
QSize Template() {
    const QString path = mirra::ResolvePath(QString::fromLatin1(mirra::kFaceTemplatePath));
    const QSize size = mirra::TemplateSize(path);
    if (!size.isValid() || size.isEmpty()) throw Failure{"cannot read the face template " + Utf8(path)};
    return size;
}

int Detect(const std::vector<std::string>& files) {
    ExpectFiles("detect", files, 1);
    const mirra::LoadedPhoto p = LoadWithFace(files[0]);
    // toRect rounds the face box to whole pixels; the eyes stay fractional.
    const QRect f = p.face.face.toRect();
    std::printf("face %d %d %d %d\n", f.x(), f.y(), f.width(), f.height());
    PrintEyes(p.face.eyes[0], p.face.eyes[1]);
    return 0;
}

int TemplateEyes(const std::vector<std::string>& files) {
    ExpectFiles("template", files, 0);
    // Called only for its check; the size it returns is not needed.
    Template();  // the program folder must hold the template this describes
    const auto pupils = mirra::TemplatePupils();
    PrintEyes(pupils[0], pupils[1]);
    return 0;
}

int Cut(const std::vector<std::string>& files) {
    ExpectFiles("cut", files, 2);
    // Checked before the photo is loaded, so a missing template fails before any face detection
    // runs.
    const QSize templ = Template();
    const mirra::LoadedPhoto p = LoadWithFace(files[0]);
    // Not bound to the slider's range: the exact scale.
    const mirra::PhotoPlacement pl = mirra::PlacePhoto(p.face, p.image.size(), templ);
    // The same exactLayer feeds the cut-out here and the transform below, so the printed eye
    // positions match the written picture.
    const QImage face = mirra::CutOutFace(p.image, pl.exactLayer, templ);
    const QString out = QString::fromStdString(files[1]);
    QImageWriter writer(out);
    // Without a suffix QImageWriter has no format to infer, so BMP is set; with a suffix it
    // chooses the format from it.
    if (QFileInfo(out).suffix().isEmpty()) writer.setFormat("bmp");
    if (!writer.write(face)) throw Failure{"cannot write '" + files[1] + "': " + Utf8(writer.errorString())};
    const QTransform t = mirra::PhotoToFacePicture(p.image.size(), pl.exactLayer, templ);
    PrintEyes(t.map(p.face.eyes[0]), t.map(p.face.eyes[1]));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before QCoreApplication exists, so --help needs no application object.
    if (mirra::tool::PrintHelpIfAsked(argc, argv, kUsage)) return 0;
    QCoreApplication app(argc, argv);
    // Decoder chatter (colour profile warnings) is not ours to report.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Only messages whose category starts with qt.gui.imageio are dropped; everything else is
        // forwarded.
        if (context.category && std::string_view(context.category).starts_with("qt.gui.imageio"))
            return;
        // With no earlier handler, the text goes straight to stderr.
        if (previous)
            previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    return mirra::tool::Run("mirra-face", kUsage, [&] {
        std::string command;
        std::vector<std::string> files;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // Any argument longer than one character that starts with '-' is rejected (--help is
            // handled earlier); a lone "-" counts as a command or a file.
            if (arg.size() > 1 && arg[0] == '-') throw UsageError{"unknown option '" + std::string(arg) + "'"};
            // The first non-option is the command and every later one is a file, so "detect a.jpg"
            // and "a.jpg" both fill the command slot first.
            if (command.empty())
                command = arg;
            else
                files.emplace_back(arg);
        }
        int rc = 0;
        if (command == "detect")
            rc = Detect(files);
        else if (command == "template")
            rc = TemplateEyes(files);
        else if (command == "cut")
            rc = Cut(files);
        else if (command.empty())
            throw UsageError{"no command given"};
        else
            throw UsageError{"unknown command '" + command + "'"};
        return rc;
    });
}
