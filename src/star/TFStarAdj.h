#pragma once
// The slider frame of one face-lifting adjuster: the adjuster's name and a track bar.

#include <QFrame>

class QLabel;
class QSlider;

namespace mirra {

class TFStarAdj : public QFrame {
    Q_OBJECT
public:
    TFStarAdj(int index, const QString& name, QWidget* parent);

    QFrame* bsSkinPanel1 = nullptr;
    QLabel* param = nullptr;
    QSlider* bmi = nullptr;  // -350 … 350, starts at 0
    int Index = 0;
};

}  // namespace mirra
