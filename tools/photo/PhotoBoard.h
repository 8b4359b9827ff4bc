#pragma once
// The photo try-on board: a picture of the person (one of the four side pictures "model\exBody_*"
// or the user's own photo) with 2D garments laid over it, each moved, scaled and stacked by hand,
// and the composite saved under "photo\out\". The board is a graphics scene of the reference size;
// the window only shows it.

#include "tryon/FlatLayers.h"

#include <QGraphicsScene>
#include <QString>

#include <vector>

class QGraphicsPixmapItem;

namespace mirra::photo {

class PhotoBoard : public QGraphicsScene {
public:
    explicit PhotoBoard(QObject* parent = nullptr);

    // The person from side t (0 front, 1 back, 2 left, 3 right), each garment turned to that side
    // where it has it. False when the person's picture of that side cannot be read.
    bool showSide(int side);
    int side() const { return side_; }
    // The user's own photo instead of the person's pictures, fitted into the board.
    bool usePhoto(const QString& path);

    // Lays a 2D garment on the board at its place on the person (item path relative to the program
    // folder); false when it has no picture of the side shown or of the front.
    bool wear(const QString& itemPath);
    // The selected garment: to the front, to the back, taken off; scaled about its centre.
    void raiseSelected();
    void lowerSelected();
    void removeSelected();
    void scaleSelected(double factor);
    int garmentCount() const { return int(garments_.size()); }

    // The composite at the board's size.
    QImage composite();
    // Saves it as a new file "photo\out\" + time stamp + ".png" (never over another); the path,
    // or empty with the reason.
    QString save(QString* why = nullptr);

    // Every 2D garment under "cloths\": item paths of the "_F.mmz" pictures, sorted.
    static QStringList AvailableGarments();

private:
    struct Worn {
        FlatGarment garment;
        QGraphicsPixmapItem* item;
    };
    void setBack(const QImage& image);
    Worn* selected();

    QGraphicsPixmapItem* back_ = nullptr;
    std::vector<Worn> garments_;
    int side_ = 0;
    qreal nextZ_ = 1;
};

}  // namespace mirra::photo
