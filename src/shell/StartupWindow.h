#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace mirra {

// The small start-up progress window: shows the caption of the step that runs.
class TFStartup : public QWidget {
    Q_OBJECT
public:
    explicit TFStartup(QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    const QStringList& captions() const { return shown_; }  // every caption, in order

private:
    QLabel* caption_ = nullptr;
    QStringList shown_;
};

// The fixed start-up sequence: steps run in the order added; a step with a caption shows it
// while it and the steps after it run. Each step's duration is recorded.
class StartupSequence {
public:
    struct Step {
        QString caption;  // empty: keep the previous caption
        QString name;
        std::function<void()> run;
        double milliseconds = 0;
        bool done = false;
        double residentMiB = 0;  // the process's resident memory after the step
    };

    void add(const QString& caption, const QString& name, std::function<void()> run);
    // Runs `f` at once and records its time as a finished step: the parts of start-up around the
    // sequence (building the window, showing the first person) in the same breakdown.
    void timed(const QString& name, const std::function<void()>& f);
    // Runs every step not run yet; an exception in a step is reported and the sequence goes on.
    void run(TFStartup* window);
    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

}  // namespace mirra
