/*
 * Builds tool-bar panels of text-only buttons laid out in a row or a column. Each button can be
 * found again later by its object name.
 */
#include "shell/Toolbars.h"

#include <QBoxLayout>

namespace mirra {

const char* const kLaterFeatureHint = "此功能将在后续版本中提供";

ToolPanel::ToolPanel(const QString& name, Qt::Orientation orientation, QWidget* parent)
    : QFrame(parent), orientation_(orientation) {
    setObjectName(name);
    setProperty("toolPanel", true);
    auto* layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                                 : static_cast<QBoxLayout*>(new QVBoxLayout(this));
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
}

QToolButton* ToolPanel::add(const QString& name, const QString& caption, bool later) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(orientation_ == Qt::Vertical ? QSize(60, 28) : QSize(60, 26));
    // In a column, each button widens to the panel's width at a fixed height.
    if (orientation_ == Qt::Vertical) b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (later) {
        b->setEnabled(false);
        b->setToolTip(QString::fromUtf8(kLaterFeatureHint));
    }
    layout()->addWidget(b);
    return b;
}

// Searches the panel's descendants by object name and returns null when none matches.
QToolButton* ToolPanel::button(const QString& name) const { return findChild<QToolButton*>(name); }

// Resizes to the size hint, so a panel that gains a button after it was laid out grows to show the
// button.
void ToolPanel::fitToButtons() { resize(sizeHint()); }

}  // namespace mirra
