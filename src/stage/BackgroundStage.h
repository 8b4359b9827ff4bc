#pragma once
// What stands behind the person: a 2D picture (the `Back` sprite), a 3D set (`Back3D`, with the
// transparent layer `Back3D_T` of a two-layer set) or the viewer's plain colour, and the three
// mode boxes that switch between them. Window-free: the panel translates clicks into these calls.

#include "stage/Backgrounds.h"

#include <QColor>
#include <functional>

namespace mirra {

class CharacterScene;

class BackgroundStage {
public:
    struct Host {
        std::function<void(int)> gauge;                  // 0…100 shows the progress gauge, -1 hides it
        std::function<void(const QColor&)> viewerColour;  // the viewer's background colour
        std::function<void()> fitBack;                   // centres and sizes `Back` on the viewer
        std::function<void()> captureBodyViews;          // the try-on views; may be empty
    };

    BackgroundStage(CharacterScene& scene, Backgrounds& backgrounds, Host host);

    // The mode boxes: b1 "纯色背景效果" and b2 "2D背景效果" (one radio group), b3 "添加3D背景效果".
    bool b1 = false, b2 = true, b3 = false;
    QColor colour = Qt::black;  // bColor
    bool colourEnabled = false;
    QColor viewerColour() const { return viewerColour_; }

    // Shows 2D picture i. False, with a message and nothing changed, when it cannot be read.
    bool V2ImageSelect(int index);
    // Loads and shows 3D set i. False, with a message and nothing changed, when it cannot be loaded.
    bool V3ImageSelect(int index);
    // A click on mode box 1, 2 or 3, acting on the state the box had before the click: switching
    // an effect on, or off when its box was checked already (a checked radio stays checked).
    void b1MouseUp(int box);
    // The colour button's new colour.
    void bColorChangeColor(const QColor& colour);

private:
    void setViewerColour(const QColor& c);
    // Shows the sprite when its picture can be read (a missing one is not drawn as a blank).
    void showBack(bool visible);
    void showSet(bool visible);
    void gauge(int value) const;

    CharacterScene& scene_;
    Backgrounds& backgrounds_;
    Host host_;
    QColor viewerColour_;
};

// The failure texts.
inline constexpr const char* kPictureUnreadable = "无法读取背景图片：";
inline constexpr const char* kSetUnreadable = "无法载入3D场景：";

}  // namespace mirra
