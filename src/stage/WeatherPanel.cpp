/*
 * Builds the floating weather panel and relays its controls to Weather. Each check box's toggle
 * goes through c1MouseDown, which enables its slider and calls switchWeather with whether another
 * box is still checked; each slider's value becomes that source's effect scale through its sN
 * handler. Boxes and sliders are found again by their object names c1..c3 and s1..s3, so those
 * names must stay unique under the panel. eventFilter watches the caption bar to drag the panel
 * within its parent and to roll it up on double-click, and bWeatherClick shows it along the bottom
 * of the viewer.
 */
#include "stage/WeatherPanel.h"

#include "stage/Weather.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QSlider>
#include <QToolButton>

namespace mirra {

namespace {

// Row i describes weather kind i; its box and slider are numbered i + 1.
struct Row {
    const char* caption;
    int minimum, maximum, initial;
};
// Rain, snow, fog: caption and the slider's range and start value (the source's effect scale).
constexpr Row kRows[kWeatherKinds] = {{"下雨", 0, 15, 10}, {"下雪", 0, 10, 5}, {"雾气", 4, 8, 6}};

}  // namespace

WeatherPanel::WeatherPanel(Weather& weather, QWidget* viewer, QWidget* parent)
    : QFrame(parent), weather_(weather), viewer_(viewer) {
    setObjectName(QStringLiteral("PnlWeather"));
    setWindowFlag(Qt::SubWindow);  // the size grip resizes this panel, not the window
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#PnlWeather { background: rgba(24, 26, 33, 215); border: 1px solid rgba(255,255,255,40);"
        " border-radius: 5px; }"
        "#PnlWeatherBar { background: rgba(60, 66, 84, 230); border-top-left-radius: 5px;"
        " border-top-right-radius: 5px; }"
        "#PnlWeather QLabel, #PnlWeather QCheckBox { color: #e8e9ef; }"
        "#PnlWeather QToolButton { color: #e8e9ef; background: transparent; border: 0; padding: 0 4px; }"
        "#PnlWeather QToolButton:hover { background: rgba(120,160,255,70); }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Fixed at 22 pixels: setRolledUp shrinks the panel to exactly this height, and eventFilter
    // drags by it.
    captionBar_ = new QWidget(this);
    captionBar_->setObjectName(QStringLiteral("PnlWeatherBar"));
    captionBar_->setAttribute(Qt::WA_StyledBackground);
    captionBar_->setFixedHeight(22);
    captionBar_->setCursor(Qt::SizeAllCursor);
    captionBar_->installEventFilter(this);
    auto* bar = new QHBoxLayout(captionBar_);
    bar->setContentsMargins(6, 0, 2, 0);
    auto* caption = new QLabel(QStringLiteral("天气特效"), captionBar_);
    caption->setObjectName(QStringLiteral("PnlWeatherCaption"));
    bar->addWidget(caption, 1);
    roll_ = new QToolButton(captionBar_);
    roll_->setObjectName(QStringLiteral("PnlWeatherRoll"));
    roll_->setText(QStringLiteral("▴"));
    bar->addWidget(roll_);
    auto* close = new QToolButton(captionBar_);
    close->setObjectName(QStringLiteral("PnlWeatherClose"));
    close->setText(QStringLiteral("✕"));
    bar->addWidget(close);
    outer->addWidget(captionBar_);
    connect(roll_, &QToolButton::clicked, this, [this] { setRolledUp(!rolled_); });
    // Closing only hides the panel; bWeatherClick shows it again with its state kept.
    connect(close, &QToolButton::clicked, this, &QWidget::hide);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("PnlWeatherBody"));
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(10, 6, 4, 6);
    row->setSpacing(8);
    for (int i = 0; i < kWeatherKinds; ++i) {
        const int n = i + 1;
        auto* c = new QCheckBox(QString::fromUtf8(kRows[i].caption), body_);
        // box and slider look these names up, so the numbering here and there must agree.
        c->setObjectName(QStringLiteral("c%1").arg(n));
        auto* s = new QSlider(Qt::Horizontal, body_);
        s->setObjectName(QStringLiteral("s%1").arg(n));
        s->setRange(kRows[i].minimum, kRows[i].maximum);
        s->setValue(kRows[i].initial);
        // Sliders start disabled; only c1MouseDown enables one, when its box is checked.
        s->setPageStep(1);
        s->setEnabled(false);
        s->setMinimumWidth(80);
        row->addWidget(c);
        row->addWidget(s, 1);
        if (n < kWeatherKinds) row->addSpacing(14);
        // The box's state before the change is the opposite of the new one.
        connect(c, &QCheckBox::toggled, this, [this, n](bool checked) { c1MouseDown(n, !checked); });
    }
    row->addWidget(new QSizeGrip(body_), 0, Qt::AlignBottom | Qt::AlignRight);
    outer->addWidget(body_);
    // Slider signals are connected after each setValue above, so those starting values never
    // reached the sources; the loop below sends them once.
    connect(slider(1), &QSlider::valueChanged, this, &WeatherPanel::s1Change);
    connect(slider(2), &QSlider::valueChanged, this, &WeatherPanel::s2Change);
    connect(slider(3), &QSlider::valueChanged, this, &WeatherPanel::s3Change);

    // The sources start with the sliders' values.
    for (int n = 1; n <= kWeatherKinds; ++n) weather_.setScale(n - 1, float(slider(n)->value()));
    resize(600, sizeHint().height());
    // Starts hidden; bWeatherClick is what shows it.
    hide();
}

QCheckBox* WeatherPanel::box(int n) const { return findChild<QCheckBox*>(QStringLiteral("c%1").arg(n)); }

QSlider* WeatherPanel::slider(int n) const { return findChild<QSlider*>(QStringLiteral("s%1").arg(n)); }

void WeatherPanel::c1MouseDown(int n, bool wasChecked) {
    // Numbers outside 1..3 are ignored.
    if (n < 1 || n > kWeatherKinds) return;
    const bool on = !wasChecked;
    slider(n)->setEnabled(on);
    bool othersOn = false;
    // Reads the other boxes as they stand now; unchecking snow while rain is checked passes
    // othersOn true, so the cadencer keeps running for rain.
    for (int m = 1; m <= kWeatherKinds; ++m)
        if (m != n) {
            if (QCheckBox* other = box(m)) othersOn = othersOn || other->isChecked();
        }
    // Panel numbers 1..3 become weather kinds 0..2.
    weather_.switchWeather(n - 1, on, othersOn);
}

// The slider value is taken as the effect scale directly; rain's starting 10 matches the source's
// own starting scale.
void WeatherPanel::s1Change() { weather_.setScale(kRain, float(slider(1)->value())); }
void WeatherPanel::s2Change() { weather_.setScale(kSnow, float(slider(2)->value())); }
void WeatherPanel::s3Change() { weather_.setScale(kFog, float(slider(3)->value())); }

void WeatherPanel::bWeatherClick() {
    setVisible(!isVisible());
    if (!isVisible()) return;
    // Example: an 800 × 600 viewer and an 80-pixel-high panel give geometry (2, 520, 795, 80);
    // without a viewer the panel keeps its own width and y becomes 0. Widths below 125 are held at
    // 120.
    const int w = viewer_ ? viewer_->width() : width() + 5;
    const int h = viewer_ ? viewer_->height() : height();
    setGeometry(2, h - height(), std::max(120, w - 5), height());
    raise();
}

void WeatherPanel::setRolledUp(bool rolled) {
    if (rolled == rolled_) return;
    rolled_ = rolled;
    if (rolled) {
        // The height is saved before setFixedHeight pins both minimum and maximum to the caption
        // bar's height.
        unrolledHeight_ = height();
        body_->hide();
        setFixedHeight(captionBar_->height());
    } else {
        // Both limits set by setFixedHeight must be released first, or resize could not grow the
        // panel; it returns to the saved height but never below the size hint.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        body_->show();
        resize(width(), std::max(unrolledHeight_, sizeHint().height()));
    }
    roll_->setText(rolled ? QStringLiteral("▾") : QStringLiteral("▴"));
    emit rollStateChanged(rolled);
}

bool WeatherPanel::eventFilter(QObject* watched, QEvent* event) {
    // Dragging the caption bar moves the panel inside its parent.
    if (watched == captionBar_) {
        auto* me = dynamic_cast<QMouseEvent*>(event);  // every mouse case below has one
        switch (me ? event->type() : QEvent::None) {
            case QEvent::MouseButtonPress:
                // Presses with other buttons fall through to QFrame.
                if (me->button() == Qt::LeftButton) {
                    dragging_ = true;
                    // The offset from the panel's position to the cursor's global position stays
                    // constant during the drag, so subtracting it from later cursor positions
                    // gives the new position.
                    dragOffset_ = me->globalPosition().toPoint() - pos();
                    raise();
                    return true;
                }
                break;
            case QEvent::MouseMove:
                if (dragging_) {
                    QPoint to = me->globalPosition().toPoint() - dragOffset_;
                    if (QWidget* p = parentWidget()) {
                        // x keeps the whole panel inside the parent, while y keeps only the
                        // caption bar inside; a parent narrower than the panel pins x at 0.
                        to.setX(std::clamp(to.x(), 0, std::max(0, p->width() - width())));
                        to.setY(std::clamp(to.y(), 0, std::max(0, p->height() - captionBar_->height())));
                    }
                    move(to);
                    return true;
                }
                break;
            // A release is consumed only when it ends a drag.
            case QEvent::MouseButtonRelease:
                if (dragging_) {
                    dragging_ = false;
                    return true;
                }
                break;
            case QEvent::MouseButtonDblClick:
                // A double-click toggles roll-up whether or not a drag is under way.
                setRolledUp(!rolled_);
                return true;
            default:
                break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace mirra
