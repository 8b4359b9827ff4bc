// photo: the photo try-on program ("photo\photo.exe" of the fitting room). Shows the person's
// four side pictures (or the user's own photo) and lays any 2D garment under "cloths\" on it:
// drag to move, the wheel or the buttons to scale, bring to the front or send to the back, and
// save the picture under "photo\out\".

#include "PhotoBoard.h"

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "tryon/BodyViewCapture.h"
#include "tryon/FlatLayers.h"
#include "tryon/FlatTryOnPanel.h"

#include "../common/ToolMain.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdio>
#include <string>

namespace {

// Shown by --help. RunPhoto applies the rules stated here for the start options.
constexpr const char* kUsage = R"(usage:
  photo [--side F|B|L|R] [--photo PICTURE] [--wear ITEM,...] [--save] [--shot FILE.png]
  photo --help

The photo try-on: the person's side pictures ("model\exBody_F.bmp" ...) or your own photo, with
the 2D garments under "cloths\" laid on it. Drag a garment to move it, turn the wheel over it to
scale it; the buttons bring it to the front, send it to the back or take it off. "保存" writes the
picture as a new file under "photo\out\".
  --side S      the side shown at start (default F)
  --photo FILE  your own photo instead of the person's pictures
  --wear ITEMS  garments put on at start, by item name ("1_yy") or item path ("cloths\favorite\1_yy")
  --save        saves the picture, prints its path and exits (no window is shown)
  --shot FILE   saves a picture of the window once shown and exits
The program folder is MIRRA_HOME when set, else the working folder when it holds "cloths", else
the folder above this program's own.
Exit status: 0 done, 1 failed, 2 bad command line.
)";

using mirra::tool::Failure;
using mirra::tool::UsageError;
using mirra::photo::PhotoBoard;

// side indexes "FBLR", with 0 being the front as in PhotoBoard::showSide. photo and shot stay
// empty when not given.
struct Options {
    int side = 0;
    QString photo, shot;
    QStringList wear;
    bool save = false;
};

// Every argument must be one of the options; no bare words are accepted. Values are decoded with
// the local 8-bit encoding, and a repeated option replaces its earlier value.
Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> QString {
            if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (arg == "--side") {
            const QString s = value().toUpper();
            o.side = QStringLiteral("FBLR").indexOf(s);
            // The size check rejects multi-letter values such as "FB", which indexOf would
            // otherwise find at 0.
            if (s.size() != 1 || o.side < 0) throw UsageError{"--side takes F, B, L or R"};
        } else if (arg == "--photo") {
            o.photo = value();
        } else if (arg == "--wear") {
            // Splits on commas and drops empty pieces, so "a,,b," gives the two items a and b.
            o.wear = value().split(u',', Qt::SkipEmptyParts);
        } else if (arg == "--save") {
            o.save = true;
        } else if (arg == "--shot") {
            o.shot = value();
        } else {
            throw UsageError{"unknown argument '" + arg + "'"};
        }
    }
    return o;
}

// A non-empty MIRRA_HOME leaves the folder untouched. Otherwise the working folder wins when it
// holds "cloths". The last resort is the parent of the executable's folder, made canonical, which
// is empty if that path does not exist.
void ChooseProgramFolder(const char* argv0) {
    if (!qEnvironmentVariableIsEmpty("MIRRA_HOME")) return;
    if (QFileInfo(QDir::current().filePath(QStringLiteral("cloths"))).isDir()) {
        mirra::SetProgramFolder(QDir::currentPath());
        return;
    }
    mirra::SetProgramFolder(QFileInfo(QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath() + QStringLiteral("/..")).canonicalFilePath());
}

// An item named by its name alone is looked for among the garments on offer.
QString ItemPath(const QString& wanted, const QStringList& available) {
    // Anything with a separator is taken as a path and only normalised to backslashes. A bare name
    // is matched case-insensitively against the last part of each offered item, and the first
    // match in the sorted list wins; no match gives empty.
    if (wanted.contains(u'\\') || wanted.contains(u'/')) return QString(wanted).replace(u'/', u'\\');
    for (const QString& item : available)
        if (item.section(u'\\', -1).compare(wanted, Qt::CaseInsensitive) == 0) return item;
    return {};
}

class BoardView : public QGraphicsView {
public:
    explicit BoardView(PhotoBoard* board) : QGraphicsView(board), board_(board) {
        setObjectName(QStringLiteral("board"));
        setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        setDragMode(QGraphicsView::NoDrag);
        setMinimumSize(300, 400);
    }

protected:
    // Refits on every resize so the whole board stays visible with its proportions.
    void resizeEvent(QResizeEvent* e) override {
        QGraphicsView::resizeEvent(e);
        fitInView(sceneRect(), Qt::KeepAspectRatio);
    }
    void wheelEvent(QWheelEvent* e) override {
        // One wheel notch is 120 units, and only the direction matters: three notches in one event
        // still scale by a single 5% step. Smaller deltas round to 0 and do nothing. The event is
        // always accepted, so the view never scrolls.
        const int steps = e->angleDelta().y() / 120;
        if (steps != 0) board_->scaleSelected(steps > 0 ? 1.05 : 1 / 1.05);
        e->accept();
    }

private:
    PhotoBoard* board_;
};

class PhotoWindow : public QWidget {
public:
    PhotoWindow(PhotoBoard& board, const QStringList& available) : board_(board) {
        setObjectName(QStringLiteral("photo"));
        setWindowTitle(QStringLiteral("照片试衣"));
        auto* row = new QHBoxLayout(this);
        view_ = new BoardView(&board);
        row->addWidget(view_, 1);
        auto* side = new QVBoxLayout;
        row->addLayout(side);
        auto* sides = new QHBoxLayout;
        const char* captions[] = {"前", "后", "左", "右"};
        // s runs 0..3 in the same front, back, left, right order as showSide. The buttons are
        // named bd1..bd4.
        for (int s = 0; s < 4; ++s) {
            auto* b = new QPushButton(QString::fromUtf8(captions[s]));
            b->setObjectName(QStringLiteral("bd%1").arg(s + 1));
            connect(b, &QPushButton::clicked, this, [this, s] {
                if (!board_.showSide(s)) status(QStringLiteral("没有人物的这一面图片，请在试衣间中点击“照片试衣”生成。"));
            });
            sides->addWidget(b);
        }
        side->addLayout(sides);
        auto* photo = button(side, "bPhoto", "打开我的照片...");
        connect(photo, &QPushButton::clicked, this, [this] {
            const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("打开照片"), QString(),
                                                           QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
            if (!f.isEmpty() && !board_.usePhoto(f)) status(QStringLiteral("无法读取照片：") + f);
        });
        side->addWidget(new QLabel(QStringLiteral("服装（双击试穿）")));
        list_ = new QListWidget;
        list_->setObjectName(QStringLiteral("garments"));
        list_->setIconSize(QSize(51, 66));
        // Each offered garment is read once to draw its front picture as a thumbnail.
        for (const QString& item : available) {
            const mirra::FlatGarment g = mirra::ReadFlatGarment(item);
            // Every thumbnail on a canvas of one size, so the names line up.
            QImage icon(51, 66, QImage::Format_ARGB32_Premultiplied);
            icon.fill(Qt::transparent);
            const QImage thumb = mirra::GarmentThumbnail(g.sides[0], icon.size());
            QPainter(&icon).drawImage((icon.width() - thumb.width()) / 2, (icon.height() - thumb.height()) / 2, thumb);
            auto* entry = new QListWidgetItem(QIcon(QPixmap::fromImage(icon)),
                                              item.section(u'\\', -1));
            // The full item path is kept in UserRole while the list shows only its last part, so
            // wear gets the path and not the caption.
            entry->setData(Qt::UserRole, item);
            list_->addItem(entry);
        }
        connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) {
            if (!board_.wear(i->data(Qt::UserRole).toString())) status(QStringLiteral("无法读取服装图片：") + i->text());
        });
        side->addWidget(list_, 1);
        connect(button(side, "bWear", "试穿"), &QPushButton::clicked, this, [this] {
            // The wear button goes through the same handler as a double-click by emitting that
            // signal for the current entry.
            if (QListWidgetItem* i = list_->currentItem()) emit list_->itemDoubleClicked(i);
        });
        auto* scaleRow = new QHBoxLayout;
        side->addLayout(scaleRow);
        connect(button(scaleRow, "bBigger", "放大"), &QPushButton::clicked, this, [this] { board_.scaleSelected(1.05); });
        connect(button(scaleRow, "bSmaller", "缩小"), &QPushButton::clicked, this, [this] { board_.scaleSelected(1 / 1.05); });
        auto* orderRow = new QHBoxLayout;
        side->addLayout(orderRow);
        connect(button(orderRow, "bFront", "置顶"), &QPushButton::clicked, this, [this] { board_.raiseSelected(); });
        connect(button(orderRow, "bBack", "置底"), &QPushButton::clicked, this, [this] { board_.lowerSelected(); });
        connect(button(side, "bOff", "脱掉衣服"), &QPushButton::clicked, this, [this] { board_.removeSelected(); });
        connect(button(side, "bSave", "保存"), &QPushButton::clicked, this, [this] {
            QString why;
            const QString path = board_.save(&why);
            status(path.isEmpty() ? QStringLiteral("保存失败：") + why : QStringLiteral("已保存：") + path);
        });
        status_ = new QLabel;
        status_->setObjectName(QStringLiteral("status"));
        status_->setWordWrap(true);
        status_->setMaximumWidth(220);
        side->addWidget(status_);
        resize(760, 820);
    }

private:
    template <class Layout>
    QPushButton* button(Layout* layout, const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QString::fromLatin1(name));
        layout->addWidget(b);
        return b;
    }
    void status(const QString& text) { status_->setText(text); }

    PhotoBoard& board_;
    BoardView* view_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
};

int RunPhoto(int argc, char** argv) {
    // Options are parsed before QApplication exists because QT_QPA_PLATFORM must be set before
    // that object is built. With --save it becomes "offscreen" unless the caller chose a platform.
    const Options o = Parse(argc, argv);
    if (o.save && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program folder is fixed before the board reads any picture or garment.
    ChooseProgramFolder(argv[0]);
    PhotoBoard board;
    const QStringList available = PhotoBoard::AvailableGarments();
    // A missing person picture is tolerated here. It fails only a --save run without --photo,
    // since a photo given next replaces the background anyway.
    const bool person = board.showSide(o.side);
    if (!o.photo.isEmpty() && !board.usePhoto(o.photo)) throw Failure{"cannot read the photo " + o.photo.toStdString()};
    for (const QString& w : o.wear) {
        const QString item = ItemPath(w, available);
        if (item.isEmpty() || !board.wear(item)) throw Failure{"no 2D garment '" + w.toStdString() + "' under cloths"};
    }
    if (o.save) {
        if (!person && o.photo.isEmpty()) throw Failure{"no picture of the person (model\\exBody_*.bmp) and no --photo"};
        QString why;
        const QString path = board.save(&why);
        if (path.isEmpty()) throw Failure{"cannot save the picture: " + why.toStdString()};
        std::printf("%s\n", qPrintable(path));
        return 0;
    }
    // The window is built only when not saving, so --save never shows one.
    PhotoWindow window(board, available);
    window.show();
    if (!o.shot.isEmpty()) {
        // After 300 ms the window is grabbed and the process exits with 0 or 1 according to the
        // save. The captured references stay valid because app.exec runs inside this function.
        QTimer::singleShot(300, &window, [&] { QApplication::exit(window.grab().save(o.shot) ? 0 : 1); });
    }
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (mirra::tool::PrintHelpIfAsked(argc, argv, kUsage)) return 0;
    return mirra::tool::Run("photo", kUsage, [&] { return RunPhoto(argc, argv); });
}
