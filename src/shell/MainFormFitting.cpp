// The main window's advanced fitting and catwalk video: "高级试衣" drapes the garment in focus onto
// the body on show with the cloth solver res/clolli (a child process watched by FittingJob) and
// shows the fitted garment; "走秀" plays the garment's video in the panel `pshow`.

#include "MainForm.h"

#include "catalog/CatalogPanel.h"
#include "catalog/TileWidgets.h"
#include "catalog/Wardrobe.h"
#include "platform/DialogService.h"
#include "platform/ObjReader.h"
#include "platform/Paths.h"
#include "scene/CharacterScene.h"
#include "shell/Toolbars.h"
#include "tryon/cloth/ClothMesh.h"
#include "tryon/cloth/FittingJob.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace mirra {

namespace {

// Format prefix of the fitting gauge: bhighlevelClick starts it with three dots and Timer1Timer
// then cycles one to five dots after it.
const char* const kWaitText = "努力计算中，请等待，不要动鼠标";
// Shared by bhighlevelClick (no package for the garment) and bbshowClick (no video file).
const char* const kNoSupportFile =
    "未找到支持文件。\n这件服装还没有高级试衣或走秀的资料，请选择其他服装，或向服装的制作者索取。";

void Inform(const QString& text) { DialogService::instance().message(QStringLiteral("提示"), text, MessageIcon::Information); }

// The body as Wavefront OBJ: positions and faces of the mesh as it is shown.
std::string BodyObjText(const MeshData& mesh) {
    // About 40 bytes per vertex line and 8 per face corner are reserved, so most bodies are built
    // without reallocating.
    std::string s;
    s.reserve(mesh.positions.size() * 40 + mesh.corners.size() * 8);
    s += "# body on show\n";
    char line[96];
    for (const Vec3& p : mesh.positions) {
        // %.6g keeps six significant digits per coordinate; three such numbers with "v " fit well
        // inside the 96-byte line buffer.
        std::snprintf(line, sizeof line, "v %.6g %.6g %.6g\n", double(p.x), double(p.y), double(p.z));
        s += line;
    }
    // faceStart holds one start offset per face plus a closing end offset, so face f owns corners
    // [faceStart[f], faceStart[f+1]); the `f + 1 < size()` test also yields no faces, instead of
    // an unsigned underflow, when faceStart is empty.
    for (size_t f = 0; f + 1 < mesh.faceStart.size(); ++f) {
        s += 'f';
        // OBJ vertex indices count from 1, hence the +1 on the mesh's 0-based index.
        for (uint32_t c = mesh.faceStart[f]; c < mesh.faceStart[f + 1]; ++c) s += ' ' + std::to_string(mesh.corners[c].v + 1);
        s += '\n';
    }
    return s;
}

// Draws the player's frames, scaled to fit and centred, in a plain widget (so the panel shows
// them on any display and in pictures of the window).
class VideoView : public QWidget {
public:
    explicit VideoView(QWidget* parent) : QWidget(parent) {
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
            // Each new frame is copied into a QImage for painting; an invalid frame clears the
            // image so the next paint shows plain black.
            frame_ = f.isValid() ? f.toImage() : QImage();
            update();
        });
    }
    QVideoSink* sink() { return &sink_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (frame_.isNull()) return;
        // Fits the frame inside the widget keeping its shape: a 1920x1080 frame in a 750x640
        // widget becomes 750x421, drawn at y = (640 - 421) / 2 = 109.
        const QSize size = frame_.size().scaled(this->size(), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), frame_);
    }

private:
    QVideoSink sink_;
    QImage frame_;
};

}  // namespace

void Tmain_form::buildFitting() {
    fitting_ = std::make_unique<cloth::FittingJob>();
    pro1 = new QProgressBar(this);
    pro1->setObjectName(QStringLiteral("pro1"));
    pro1->setRange(0, 100);
    pro1->setTextVisible(true);
    pro1->setFixedSize(420, 26);
    pro1->hide();
    proCancel_ = new QToolButton(this);
    proCancel_->setObjectName(QStringLiteral("bFitCancel"));
    proCancel_->setText(QStringLiteral("取消"));
    proCancel_->hide();
    // Cancel goes straight to the job; the job reports the outcome through finished, which hides
    // the gauge and this button.
    connect(proCancel_, &QToolButton::clicked, fitting_.get(), &cloth::FittingJob::cancel);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    // Timer1 only animates the waiting text: every 200 ms Timer1Timer adds a dot; it runs between
    // a successful start and fittingFinished.
    Timer1.setInterval(200);
    connect(&Timer1, &QTimer::timeout, this, &Tmain_form::Timer1Timer);
    connect(fitting_.get(), &cloth::FittingJob::progress, this, [this](int p) { pro1->setValue(p); });
    connect(fitting_.get(), &cloth::FittingJob::finished, this, &Tmain_form::fittingFinished);
    // Lets the wardrobe start the same advanced fitting the button does.
    wardrobe_->startAdvancedFitting = [this] { bhighlevelClick(); };

    // The catwalk video panel.
    pshow = new QWidget(PnlBody);
    pshow->setObjectName(QStringLiteral("pshow"));
    pshow->setWindowTitle(QStringLiteral("走秀"));
    pshow->setAttribute(Qt::WA_StyledBackground);
    pshow->setStyleSheet(QStringLiteral("#pshow { background: black; border: 1px solid rgba(255,255,255,60); }"
                                        "#pshow QLabel { color: white; }"));
    auto* column = new QVBoxLayout(pshow);
    column->setContentsMargins(2, 2, 2, 2);
    auto* title = new QLabel(QStringLiteral("走秀"), pshow);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // The player and its view are made when the first video plays: Qt Multimedia's backend costs
    // start-up time and memory that most sessions never use.
    pshow->hide();

    // Both buttons are enabled and their tool tips cleared before being wired to their handlers
    // below.
    for (const char* name : {"bbshow", "bhighlevel"}) PnlCon->button(QString::fromLatin1(name))->setEnabled(true);
    PnlCon->button(QStringLiteral("bbshow"))->setToolTip({});
    PnlCon->button(QStringLiteral("bhighlevel"))->setToolTip({});
    connect(PnlCon->button(QStringLiteral("bbshow")), &QToolButton::clicked, this, &Tmain_form::bbshowClick);
    connect(PnlCon->button(QStringLiteral("bhighlevel")), &QToolButton::clicked, this, &Tmain_form::bhighlevelClick);
}

void Tmain_form::createVideoPlayer() {
    // The player is made once, on the first video played, and kept for later ones.
    if (mp) return;
    auto* video = new VideoView(pshow);
    video->setObjectName(QStringLiteral("mpVideo"));
    // Relies on pshow's layout being the QVBoxLayout made in buildFitting; stretch 1 gives the
    // video all height left under the title.
    static_cast<QVBoxLayout*>(pshow->layout())->addWidget(video, 1);
    mp = new QMediaPlayer(pshow);
    mp->setObjectName(QStringLiteral("mp"));
    mp->setVideoSink(video->sink());
    mp->setAudioOutput(new QAudioOutput(mp));
    // Any playback error stops the video and hides the panel before telling the user which file
    // failed.
    connect(mp, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        stopVideo();
        Inform(QStringLiteral("无法播放走秀视频：") + QDir::toNativeSeparators(ShowVideoFile()) + QStringLiteral("\n") + text);
    });
}

QString Tmain_form::ShowVideoFile() const { return ResolvePath(wardrobe_->ShowVideoPath); }

bool Tmain_form::bhighlevelClick() {
    // An empty ShowVideoPath means no garment is chosen.
    if (wardrobe_->ShowVideoPath.isEmpty()) {
        DialogService::instance().message(QStringLiteral("警告"), QStringLiteral("请先选择服装后，再进行高级试穿."), MessageIcon::Information);
        return false;
    }
    // Only one fitting runs at a time; a second request is refused, not queued.
    if (fitting_->isRunning()) {
        Inform(QStringLiteral("上一件服装的高级试衣还在计算中，请等它完成或取消后再试。"));
        return false;
    }
    // B: the model's file name up to its first "."; the package lies in "cloths\favorite\".
    const QString fileName = QFileInfo(QDir::fromNativeSeparators(wardrobe_->ShowVideoPath)).fileName();
    // Cut at the first dot: "coat.v2.mp4" gives base "coat" and package
    // "cloths\favorite\coat.zpac"; a name with no dot is kept whole, because left(-1) returns the
    // entire string.
    const QString base = fileName.left(fileName.indexOf(u'.'));
    const QString package = ResolvePath(QStringLiteral("cloths\\favorite\\") + base + QStringLiteral(".zpac"));
    // A name starting with "." leaves an empty base and is refused like a missing package.
    if (base.isEmpty() || !QFile::exists(package)) {
        Inform(QString::fromUtf8(kNoSupportFile));
        return false;
    }

    // The body on show goes to "A\body.obj": the chosen scan as it is, else the shown body mesh.
    const QString folder = ResolvePath(QStringLiteral("A"));
    const QString body = ResolvePath(QStringLiteral("A\\body.obj"));
    QString why;
    bool written = QDir().mkpath(folder);
    // The scan file is copied byte for byte only while a scanned person is on show and the file
    // exists; otherwise the preview mesh is written as OBJ text.
    if (written && wardrobe_->ScannedPersonShown && QFile::exists(scanBodyPath_)) {
        QFile f(scanBodyPath_);
        written = f.open(QIODevice::ReadOnly);
        const QByteArray bytes = written ? f.readAll() : QByteArray();
        written = written && cloth::WriteFileAtomically(body, bytes.toStdString(), &why);
        // When opening failed, the reason is the file's error; after a good open, why holds
        // whatever WriteFileAtomically set.
        if (!f.isOpen()) why = f.errorString();
    } else if (written) {
        written = cloth::WriteFileAtomically(body, BodyObjText(scene_->preview_mesh().data()), &why);
    }
    if (!written) {
        Inform(QStringLiteral("无法写出人体文件：") + QDir::toNativeSeparators(body) + QStringLiteral("\n") + why);
        return false;
    }

    // The result goes to the garment in focus now, whatever has the focus when it is done.
    fittingModel_.clear();
    for (const GarmentTile* t : wardrobe_->garmentTiles)
        if (t->record.index == wardrobe_->FocusGarmentIndex &&
            QFileInfo(t->record.model).completeBaseName().section(u'.', 0, 0) == base)
            fittingModel_ = t->record.model;
    if (fittingModel_.isEmpty())
        for (const GarmentTile* t : wardrobe_->garmentTiles)
            if (t->record.index == wardrobe_->FocusGarmentIndex) fittingModel_ = t->record.model;

    // On a failed start the job may already have reported through finished(); only while it still
    // runs is why shown here.
    if (!fitting_->start(ResolvePath(QString()), package, body, &why)) {
        if (!fitting_->isRunning()) return false;  // finished() has reported it
        Inform(why);
        return false;
    }
    pro1->setFormat(QString::fromUtf8(kWaitText) + QStringLiteral("..."));
    pro1->setValue(0);
    // Gauge centred in the window, the cancel button 6 pixels to its right.
    pro1->move((width() - pro1->width()) / 2, (height() - pro1->height()) / 2);
    proCancel_->move(pro1->x() + pro1->width() + 6, pro1->y());
    pro1->show();
    pro1->raise();
    proCancel_->show();
    proCancel_->raise();
    // Matches the "..." set above, so the first tick shows four dots.
    fittingDots_ = 3;
    Timer1.start();
    return true;
}

void Tmain_form::Timer1Timer() {
    // Cycles 1..5: 3 → 4, 5 → 1.
    fittingDots_ = fittingDots_ % 5 + 1;
    pro1->setFormat(QString::fromUtf8(kWaitText) + QString(fittingDots_, u'.'));
}

void Tmain_form::fittingFinished(bool ok, const QString& path, const QString& message) {
    // The gauge goes away on every outcome, success, failure or cancel, before the result is
    // handled.
    Timer1.stop();
    pro1->hide();
    proCancel_->hide();
    if (!ok) {
        // A failure with an empty message ends silently.
        if (!message.isEmpty()) Inform(QStringLiteral("高级试衣没有完成：") + message);
        return;
    }
    QFile f(path);
    MeshData mesh;
    std::string error;
    const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    // An empty or unreadable file fails like a bad parse; the parser's error is shown in
    // preference to the file's.
    if (text.isEmpty() || !ParseObj(std::string_view(text.constData(), size_t(text.size())), mesh, &error)) {
        Inform(QStringLiteral("无法读取试衣结果：") + QDir::toNativeSeparators(path) + QStringLiteral("\n") +
               (error.empty() ? f.errorString() : QString::fromStdString(error)));
        return;
    }
    // The result goes to the tile whose model was chosen at start, even if the focus has moved
    // since.
    for (GarmentTile* t : wardrobe_->garmentTiles) {
        if (t->record.model != fittingModel_) continue;
        if (!wardrobe_->WearFittedGarment(*t, std::move(mesh)))
            Inform(QStringLiteral("最多允许同时穿着九件服装，谢谢！"));
        activateWindow();
        raise();
        return;
    }
    // No tile has that model any more: the fitted file stays on disk and its path is given.
    Inform(QStringLiteral("试衣结果已保存为 ") + QDir::toNativeSeparators(path) + QStringLiteral("，但它的服装已不在目录中。"));
}

void Tmain_form::stopVideo() {
    if (mp) {
        mp->stop();
        // Clearing the source makes the player let go of the open file before it is deleted below.
        mp->setSource({});
    }
    delete videoFile_;
    videoFile_ = nullptr;
    pshow->hide();
}

void Tmain_form::bbshowClick() {
    const QString video = ShowVideoFile();
    // Needs both a video path and an existing file.
    if (wardrobe_->ShowVideoPath.isEmpty() || !QFile::exists(video)) {
        Inform(QString::fromUtf8(kNoSupportFile));
        return;
    }
    // The button toggles: a second click while the panel shows stops the video.
    if (pshow->isVisible()) {
        stopVideo();
        return;
    }
    createVideoPlayer();
    // Played from an open file: the player's own file opening fails on folder names that are not
    // plain ASCII.
    auto* file = new QFile(video, mp);
    if (!file->open(QIODevice::ReadOnly)) {
        Inform(QStringLiteral("无法播放走秀视频：") + QDir::toNativeSeparators(video) + QStringLiteral("\n") + file->errorString());
        delete file;
        return;
    }
    videoFile_ = file;
    // The URL only names the source; the bytes are read from the open file.
    mp->setSourceDevice(file, QUrl::fromLocalFile(video));
    // Panel sits just right of PnlCon, aligned with its top.
    pshow->setGeometry(PnlCon->width() + 5, PnlCon->y(), 750, 670);
    pshow->show();
    pshow->raise();
    // Loops until stopVideo, from this button or an error.
    mp->setLoops(QMediaPlayer::Infinite);
    mp->play();
}

}  // namespace mirra
