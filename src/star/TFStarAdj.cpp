/*
 * Builds one adjuster's row: an outer frame holding an inner panel with the name label and a
 * horizontal slider that takes the remaining width.
 */
#include "star/TFStarAdj.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace mirra {

TFStarAdj::TFStarAdj(int index, const QString& name, QWidget* parent) : QFrame(parent), Index(index) {
    setObjectName(QStringLiteral("adj%1").arg(index));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    bsSkinPanel1 = new QFrame(this);
    bsSkinPanel1->setObjectName(QStringLiteral("bsSkinPanel1"));
    outer->addWidget(bsSkinPanel1);
    auto* row = new QHBoxLayout(bsSkinPanel1);
    row->setContentsMargins(6, 2, 6, 2);
    param = new QLabel(name + QStringLiteral("："), bsSkinPanel1);
    param->setObjectName(QStringLiteral("param"));
    param->setMinimumWidth(80);
    bmi = new QSlider(Qt::Horizontal, bsSkinPanel1);
    bmi->setObjectName(QStringLiteral("bmi"));
    // FaceLifting::bmiChange divides this value by 100, so either end moves a vertex by 3.5 times
    // its weighted direction.
    bmi->setRange(-350, 350);
    bmi->setValue(0);
    row->addWidget(param);
    row->addWidget(bmi, 1);
}

}  // namespace mirra
