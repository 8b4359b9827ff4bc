#pragma once
// The tool bars over the 3D view, with their buttons' names and captions.

#include <QFrame>
#include <QString>
#include <QToolButton>

namespace mirra {

// A tool-bar panel of caption buttons, laid out in a row or a column.
class ToolPanel : public QFrame {
    Q_OBJECT
public:
    ToolPanel(const QString& name, Qt::Orientation orientation, QWidget* parent);
    // Adds a button; `later` marks a feature not built yet: the button is disabled and says so.
    QToolButton* add(const QString& name, const QString& caption, bool later = false);
    QToolButton* button(const QString& name) const;
    void fitToButtons();

private:
    Qt::Orientation orientation_;
};

extern const char* const kLaterFeatureHint;

}  // namespace mirra
