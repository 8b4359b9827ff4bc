#pragma once
// The weather panel `PnlWeather` ("天气特效"): a movable, sizable roll-up panel over the 3D view
// with a check box and a size slider for each of rain (`c1`, `s1`), snow (`c2`, `s2`) and fog
// (`c3`, `s3`). The boxes switch the weather; the sliders set each effect's particle size.

#include <QFrame>
#include <QPoint>

class QCheckBox;
class QLabel;
class QSlider;
class QToolButton;

namespace mirra {

class Weather;

class WeatherPanel : public QFrame {
    Q_OBJECT
public:
    // `viewer` is the view the panel lies over (its size places the panel); the panel is a child
    // of `parent`, which shares the viewer's top-left corner.
    WeatherPanel(Weather& weather, QWidget* viewer, QWidget* parent);

    QCheckBox* box(int n) const;     // c1 … c3
    QSlider* slider(int n) const;    // s1 … s3

    // Switches weather n (1 rain, 2 snow, 3 fog); `wasChecked` is the box's state before the
    // user changed it. Runs on every change of a box, by mouse or keyboard, so the weather never
    // gets out of step with its box.
    void c1MouseDown(int n, bool wasChecked);
    void s1Change();
    void s2Change();
    void s3Change();

    // The "天气" buttons: shows or hides the panel; shown, it lies along the bottom of the viewer
    // (left 2, width viewer width − 5) in front of it.
    void bWeatherClick();

    bool rolledUp() const { return rolled_; }
    void setRolledUp(bool rolled);

signals:
    // The panel was rolled up (true) or down.
    void rollStateChanged(bool rolledUp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Weather& weather_;
    QWidget* viewer_;
    QWidget* captionBar_ = nullptr;
    QWidget* body_ = nullptr;
    QToolButton* roll_ = nullptr;
    bool rolled_ = false;
    int unrolledHeight_ = 0;
    QPoint dragOffset_;
    bool dragging_ = false;
};

}  // namespace mirra
