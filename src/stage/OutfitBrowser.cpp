/*
 * Shows saved outfits as a strip of thumbnails in one of two modes. In 3D mode a click asks for
 * the outfit to be loaded; in flat mode it shows the outfit's picture in a large view. refresh
 * pulls the list from OutfitStore and gives each entry a list row and a picture path at the same
 * index. It then hands the paths to OutfitView and loads thumbnails a few at a time. OutfitView
 * paints one to four pictures side by side, or, while an animated transition runs, the previous
 * and current picture under one of several effects. In flat mode a slide show drives that view
 * from a timer, stepping to the next picture with a pseudo-randomly chosen effect.
 */
#include "stage/OutfitBrowser.h"

#include "platform/DialogService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace mirra {

OutfitView::OutfitView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ExView"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    // Each animation step repaints. When the animation ends, previous_ returns to -1, which tells
    // paintEvent to draw the static layout again.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        previous_ = -1;
        update();
    });
}

void OutfitView::setPictures(const QStringList& paths) {
    animation_.stop();
    paths_ = paths;
    // The cache holds one null image per path; pictures are read only when first painted.
    cache_.assign(size_t(paths.size()), QImage());
    // Keeps the current picture if the list still reaches it; e.g. index 7 becomes 4 when five
    // paths remain.
    current_ = paths.isEmpty() ? 0 : std::clamp(current_, 0, int(paths.size()) - 1);
    previous_ = -1;
    update();
}

void OutfitView::setPerScreen(int n) {
    // Values outside 1…4 are clamped, so 0 shows one picture and 6 shows four.
    perScreen_ = std::clamp(n, 1, 4);
    update();
}

void OutfitView::setCurrent(int index) {
    if (paths_.isEmpty()) return;
    // Jumps without animation, cancelling any transition in progress.
    animation_.stop();
    previous_ = -1;
    current_ = std::clamp(index, 0, int(paths_.size()) - 1);
    update();
}

QImage OutfitView::picture(int index) {
    if (index < 0 || index >= paths_.size()) return {};
    QImage& cached = cache_[size_t(index)];
    // A null entry means the file has not been read yet.
    if (cached.isNull()) {
        QImageReader reader(paths_[index]);
        // Because the grey card is stored in the cache, an unreadable file is tried only once per
        // setPictures.
        cached = reader.read();
        if (cached.isNull()) {  // a missing picture keeps its place as a grey card
            cached = QImage(4, 3, QImage::Format_RGB32);
            cached.fill(QColor(60, 60, 60));
        }
    }
    return cached;
}

void OutfitView::transitionTo(int index, int effect, int durationMs) {
    if (paths_.isEmpty()) return;
    animation_.stop();
    previous_ = current_;
    current_ = std::clamp(index, 0, int(paths_.size()) - 1);
    // Reduces any effect number, negative ones too, to 0…kTransitions-1: with k effects, -1
    // becomes k-1.
    effect_ = ((effect % kTransitions) + kTransitions) % kTransitions;
    // At least 1 ms, so a zero or negative duration still starts an animation that reaches its
    // finished handler.
    animation_.setDuration(std::max(1, durationMs));
    animation_.start();
}

void OutfitView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (paths_.isEmpty()) return;
    // During a transition both pictures use the whole widget, so the per-screen count applies only
    // to the static layout.
    const int columns = previous_ >= 0 ? 1 : perScreen_;
    const int w = width() / columns;
    auto draw = [&](int index, QRect cell, qreal opacity) {
        const QImage image = picture(index);
        if (image.isNull()) return;
        // Each picture is scaled to fit its cell, keeping its aspect ratio, and centred there. So
        // a 4:3 picture in a tall cell gets black bands above and below.
        const QSize fitted = image.size().scaled(cell.size(), Qt::KeepAspectRatio);
        const QRect target(cell.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setOpacity(opacity);
        painter.drawImage(target, image);
        painter.setOpacity(1);
    };
    if (previous_ < 0) {
        // Draws up to perScreen pictures from current_ onward, and fewer near the end. With five
        // pictures, three per screen and current_ 3, only pictures 3 and 4 appear and the last
        // cell stays black.
        for (int k = 0; k < columns && current_ + k < paths_.size(); ++k) draw(current_ + k, QRect(k * w, 0, w, height()), 1);
        return;
    }
    // t runs from 0 to 1 over the animation.
    const qreal t = animation_.currentValue().toReal();
    const QRect full = rect();
    switch (effect_) {
    case 0:  // fade
        draw(previous_, full, 1 - t);
        draw(current_, full, t);
        break;
    case 1:  // push left
        // Push left: the old picture slides from x 0 to -width while the new one comes in from
        // +width, so at t = 0.5 each shows half.
        draw(previous_, full.translated(int(-t * width()), 0), 1);
        draw(current_, full.translated(int((1 - t) * width()), 0), 1);
        break;
    case 2:  // push right
        draw(previous_, full.translated(int(t * width()), 0), 1);
        draw(current_, full.translated(int(-(1 - t) * width()), 0), 1);
        break;
    default:  // wipe down
        draw(previous_, full, 1);
        // The clip grows from the top, uncovering the new picture over the old one; at t = 0.5 the
        // upper half is new.
        painter.setClipRect(QRect(0, 0, width(), int(t * height())));
        draw(current_, full, 1);
        break;
    }
}

OutfitBrowser::OutfitBrowser(OutfitStore& store, QWidget* parent) : QFrame(parent), store_(store) {
    setObjectName(QStringLiteral("pnlBrowse"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 4);
    column->setSpacing(2);
    auto* sp = new QWidget(this);
    sp->setObjectName(QStringLiteral("sp"));
    auto* bar = new QHBoxLayout(sp);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* spLeft = new QWidget(sp);
    spLeft->setObjectName(QStringLiteral("spLeft"));
    auto* left = new QHBoxLayout(spLeft);
    left->setContentsMargins(0, 0, 0, 0);
    bop3D = new QRadioButton(QStringLiteral("3D"), spLeft);
    bop3D->setObjectName(QStringLiteral("bop3D"));
    bopFlat = new QRadioButton(QStringLiteral("平面"), spLeft);
    bopFlat->setObjectName(QStringLiteral("bopFlat"));
    bop3D->setChecked(true);
    left->addWidget(bop3D);
    left->addWidget(bopFlat);
    bar->addWidget(spLeft);
    spRight = new QWidget(sp);
    spRight->setObjectName(QStringLiteral("spRight"));
    auto* right = new QHBoxLayout(spRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(new QLabel(QStringLiteral("每屏显示数量："), spRight));
    cb = new QComboBox(spRight);
    cb->setObjectName(QStringLiteral("cb"));
    cb->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    right->addWidget(cb);
    right->addWidget(new QLabel(QStringLiteral("速度："), spRight));
    tb = new QSlider(Qt::Horizontal, spRight);
    tb->setObjectName(QStringLiteral("tb"));
    tb->setRange(5, 25);
    tb->setValue(15);
    right->addWidget(tb);
    bAuto = new QPushButton(QStringLiteral("自动播放"), spRight);
    bAuto->setObjectName(QStringLiteral("bAuto"));
    bAuto->setToolTip(QStringLiteral("幻灯片自动播放"));
    bAuto->setCheckable(true);
    right->addWidget(bAuto);
    bar->addWidget(spRight);
    bar->addStretch(1);
    auto* spTitle = new QWidget(sp);
    spTitle->setObjectName(QStringLiteral("spTitle"));
    auto* title = new QHBoxLayout(spTitle);
    title->setContentsMargins(0, 0, 0, 0);
    pri = new QPushButton(QStringLiteral("  上一个 "), spTitle);
    pri->setObjectName(QStringLiteral("pri"));
    bNext = new QPushButton(QStringLiteral("下一个  "), spTitle);
    bNext->setObjectName(QStringLiteral("bNext"));
    title->addWidget(pri);
    title->addWidget(bNext);
    bar->addWidget(spTitle);
    bar->addStretch(1);
    bBack = new QPushButton(QStringLiteral("返回"), sp);
    bBack->setObjectName(QStringLiteral("bBack"));
    bar->addWidget(bBack);
    column->addWidget(sp);

    Browse = new QListWidget(this);
    Browse->setObjectName(QStringLiteral("Browse"));
    Browse->setToolTip(QStringLiteral("点击载入"));
    Browse->setViewMode(QListView::IconMode);
    Browse->setFlow(QListView::LeftToRight);
    Browse->setWrapping(false);
    Browse->setMovement(QListView::Static);
    Browse->setIconSize(QSize(kThumbWidth, 105));
    Browse->setFixedHeight(130);
    Browse->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(Browse);
    popEx = new QMenu(this);
    popEx->setObjectName(QStringLiteral("popEx"));
    QAction* remove = popEx->addAction(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("MenuItem1"));
    connect(remove, &QAction::triggered, this, &OutfitBrowser::MenuItem1Click);
    connect(Browse, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) { popEx->popup(Browse->viewport()->mapToGlobal(at)); });

    // The large view is created on the browser's parent, not inside the browser frame, and stays
    // hidden until flat mode.
    ExView = new OutfitView(parent);
    ExView->hide();
    TimerEx.setInterval(2000);
    // A zero interval fires whenever the event loop is idle, so thumbnails load four per tick
    // while the window stays responsive.
    thumbTimer_.setInterval(0);
    connect(&thumbTimer_, &QTimer::timeout, this, [this] { loadThumbnails(4); });
    connect(&TimerEx, &QTimer::timeout, this, &OutfitBrowser::TimerExTimer);

    connect(Browse, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { BrowseImageSelect(Browse->row(item)); });
    connect(bNext, &QPushButton::clicked, this, &OutfitBrowser::bNextClick);
    connect(pri, &QPushButton::clicked, this, &OutfitBrowser::priClick);
    connect(bAuto, &QPushButton::clicked, this, &OutfitBrowser::bAutoClick);
    connect(bBack, &QPushButton::clicked, this, [this] {
        if (slideShowRunning()) bAutoClick();
        emit backRequested();
    });
    connect(bop3D, &QRadioButton::clicked, this, [this] { setMode(0); });
    connect(bopFlat, &QRadioButton::clicked, this, [this] { setMode(1); });
    connect(cb, &QComboBox::currentIndexChanged, this, [this](int i) {
        // While the slide show runs it holds one picture per screen; the combo's value is applied
        // when the show stops.
        if (!slideShowRunning()) ExView->setPerScreen(i + 1);
    });
    connect(tb, &QSlider::valueChanged, this, [this](int v) {
        // The slider's 5…25 gives 625…3125 ms between slides. While stopped, the value is read at
        // the next start.
        if (slideShowRunning()) TimerEx.setInterval(v * 125);
    });
    setMode(0);
    hide();
}

void OutfitBrowser::refresh() {
    // Rows, thumbPaths_ and the view's pictures all follow the order of outfits_, so one index
    // names the same outfit in each.
    outfits_ = store_.ReadOutfits();
    Browse->clear();
    thumbPaths_.clear();
    for (const TExport& e : outfits_) {
        thumbPaths_ << store_.picturePath(e);
        auto* item = new QListWidgetItem(Browse);
        item->setToolTip(e.caption);
        item->setSizeHint(QSize(kThumbWidth + 8, 113));
    }
    ExView->setPictures(thumbPaths_);
    // The first screenful of thumbnails now, the rest a few at a time while the window runs.
    nextThumb_ = 0;
    loadThumbnails(kThumbsAtOnce);
    // The timer starts only if pictures remain; loadThumbnails stops it after the last one.
    if (nextThumb_ < thumbPaths_.size()) thumbTimer_.start();
}

void OutfitBrowser::loadThumbnails(int count) {
    for (int done = 0; done < count && nextThumb_ < thumbPaths_.size(); ++done, ++nextThumb_) {
        QImageReader reader(thumbPaths_[nextThumb_]);
        const QSize full = reader.size();
        // Decodes at thumbnail size when the reader knows the full size; otherwise the picture is
        // read at full size.
        if (full.isValid()) reader.setScaledSize(full.scaled(QSize(kThumbWidth, 105), Qt::KeepAspectRatio));
        const QImage thumb = reader.read();
        // A picture that cannot be read leaves its row without an icon; the index still advances
        // past it.
        if (QListWidgetItem* item = Browse->item(nextThumb_); item && !thumb.isNull()) item->setIcon(QIcon(QPixmap::fromImage(thumb)));
    }
    if (nextThumb_ >= thumbPaths_.size()) thumbTimer_.stop();
}

int OutfitBrowser::selected() const { return Browse->currentRow(); }

void OutfitBrowser::select(int index) {
    if (index < 0 || index >= Browse->count()) return;
    Browse->setCurrentRow(index);
    BrowseImageSelect(index);
}

void OutfitBrowser::setMode(int mode) {
    mode_ = mode == 1 ? 1 : 0;
    // Blocks the radio buttons' signals while both are set, so the pair emits nothing during the
    // change.
    const QSignalBlocker b1(bop3D), b2(bopFlat);
    bop3D->setChecked(mode_ == 0);
    bopFlat->setChecked(mode_ == 1);
    spRight->setVisible(mode_ == 1);
    for (QWidget* w : {static_cast<QWidget*>(cb), static_cast<QWidget*>(tb), static_cast<QWidget*>(bAuto)}) w->setEnabled(mode_ == 1);
    if (mode_ == 1) {
        // Entering flat mode starts from one picture per screen; leaving it stops a running slide
        // show.
        cb->setCurrentIndex(0);
        ExView->setPerScreen(1);
    } else if (slideShowRunning()) {
        bAutoClick();
    }
    ExView->setVisible(mode_ == 1);
    // Both modes start with the first row highlighted, without loading or showing that outfit.
    if (Browse->count() > 0) Browse->setCurrentRow(0);
    emit modeChanged(mode_);
}

void OutfitBrowser::BrowseImageSelect(int index) {
    // Rejects indexes outside the outfit list, including -1 for no selection.
    if (index < 0 || outfits_.empty() || size_t(index) >= outfits_.size()) return;
    if (mode_ == 1)
        ExView->setCurrent(index);
    else
        emit outfitChosen(index);
}

void OutfitBrowser::bNextClick() {
    const int n = Browse->count();
    if (n == 0) return;
    // Wraps: from the last row, or with no row selected, the next row is 0.
    const int next = selected() < 0 || selected() >= n - 1 ? 0 : selected() + 1;
    Browse->setCurrentRow(next);
    BrowseImageSelect(next);
}

void OutfitBrowser::priClick() {
    const int n = Browse->count();
    if (n == 0) return;
    // From the first row, or with no row selected, goes to the last row.
    const int previous = selected() <= 0 ? n - 1 : selected() - 1;
    Browse->setCurrentRow(previous);
    BrowseImageSelect(previous);
}

void OutfitBrowser::bAutoClick() {
    if (!slideShowRunning()) {
        ExView->setPerScreen(1);
        TimerEx.setInterval(tb->value() * 125);
        TimerEx.start();
    } else {
        TimerEx.stop();
        ExView->setPerScreen(cb->currentIndex() + 1);
    }
    // The button's check state is taken from the timer, so it matches the show whether the call
    // came from this button, the back button or setMode.
    bAuto->setChecked(slideShowRunning());
}

void OutfitBrowser::TimerExTimer() {
    if (ExView->count() == 0) return;
    // Linear congruential step; the high bits of the new value pick the transition effect.
    seed_ = seed_ * 1664525u + 1013904223u;
    const int next = ExView->current() + 1 >= ExView->count() ? 0 : ExView->current() + 1;
    // A transition lasts value × 100 ms, always shorter than the value × 125 ms slide interval; at
    // 15 that is 1500 ms within an 1875 ms slide.
    ExView->transitionTo(next, int(seed_ >> 16) % OutfitView::kTransitions, tb->value() * 100);
    // Moves the highlight with the list's signals blocked, so the list follows the view without
    // emitting change signals.
    const QSignalBlocker block(Browse);
    Browse->setCurrentRow(next);
}

void OutfitBrowser::MenuItem1Click() {
    const int i = selected();
    if (Browse->count() == 0 || i < 0) return;
    if (!DialogService::instance().ask(QStringLiteral("提示"), QStringLiteral("确定要删除这套搭配么？"))) return;
    QString error;
    // The list is reloaded whether or not the deletion succeeded; a failure is also reported with
    // the store's error text.
    if (!store_.Delete(i, &error)) DialogService::instance().message(QStringLiteral("提示"), QStringLiteral("删除失败：") + error, MessageIcon::Warning);
    refresh();
}

}  // namespace mirra
