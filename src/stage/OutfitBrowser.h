#pragma once
// Browsing saved outfits: the bar `pnlBrowse` (返回, 上一个, 下一个, the mode 3D/平面, pictures per
// screen, speed and the slide show) over the picture grid `Browse`, and the flat view `ExView`
// that shows pictures full-size, one at a time with a transition in the slide show.

#include "stage/Outfits.h"

#include <QFrame>
#include <QTimer>
#include <QVariantAnimation>

class QComboBox;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;

namespace mirra {

// The flat view: `perScreen` pictures side by side from `current`, or in the slide show one
// picture that comes in over the previous one with one of the transitions.
class OutfitView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTransitions = 4;  // fade, push left, push right, wipe down
    explicit OutfitView(QWidget* parent);
    void setPictures(const QStringList& paths);
    void setPerScreen(int n);
    int perScreen() const { return perScreen_; }
    void setCurrent(int index);
    int current() const { return current_; }
    int count() const { return int(paths_.size()); }
    // Shows picture `index` with transition `effect` over `durationMs`.
    void transitionTo(int index, int effect, int durationMs);
    bool animating() const { return animation_.state() == QAbstractAnimation::Running; }
    int lastEffect() const { return effect_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture(int index);
    QStringList paths_;
    std::vector<QImage> cache_;
    int perScreen_ = 1;
    int current_ = 0;
    int previous_ = -1;
    int effect_ = 0;
    QVariantAnimation animation_;
};

class OutfitBrowser : public QFrame {
    Q_OBJECT
public:
    static constexpr int kThumbWidth = 140;
    explicit OutfitBrowser(OutfitStore& store, QWidget* parent);

    // Re-reads the outfits and rebuilds both picture lists; thumbnails beyond the first screenful
    // are read while the event loop runs.
    void refresh();
    bool thumbnailsPending() const { return thumbTimer_.isActive(); }
    const std::vector<TExport>& outfits() const { return outfits_; }

    // bop: 0 "3D", 1 "平面".
    void setMode(int mode);
    int mode() const { return mode_; }
    void bNextClick();
    void priClick();
    void bAutoClick();
    bool slideShowRunning() const { return TimerEx.isActive(); }
    // "删除" on the selected outfit, after the question.
    void MenuItem1Click();
    int selected() const;
    void select(int index);

    QListWidget* Browse = nullptr;
    OutfitView* ExView = nullptr;
    QPushButton* bBack = nullptr;
    QPushButton* pri = nullptr;
    QPushButton* bNext = nullptr;
    QRadioButton* bop3D = nullptr;
    QRadioButton* bopFlat = nullptr;
    QWidget* spRight = nullptr;
    QComboBox* cb = nullptr;
    QSlider* tb = nullptr;
    QPushButton* bAuto = nullptr;
    QMenu* popEx = nullptr;
    QTimer TimerEx;

signals:
    // An outfit was chosen in the 3D mode: the window dresses the person in it.
    void outfitChosen(int index);
    void backRequested();
    void modeChanged(int mode);

private:
    void BrowseImageSelect(int index);
    void TimerExTimer();
    void loadThumbnails(int count);
    static constexpr int kThumbsAtOnce = 10;
    QStringList thumbPaths_;
    int nextThumb_ = 0;
    QTimer thumbTimer_;
    OutfitStore& store_;
    std::vector<TExport> outfits_;
    int mode_ = 0;
    quint32 seed_ = 20261213;
};

}  // namespace mirra
