#pragma once
// The three lights of the main scene, glLight1 … glLight3, placed directly in the scene root at
// world positions (the space of the person and the camera), and the lit material the scene's
// surfaces share. Every setter applies the change at once and asks for a redraw.

#include <array>
#include <osg/Group>
#include <osg/Light>
#include <osg/LightSource>
#include <osg/Material>
#include <osg/ref_ptr>

namespace mirra {

enum class LightStyle { Spot, Omni, Parallel };

// What the user sets for one light.
struct LightSettings {
    bool shining = true;
    LightStyle style = LightStyle::Omni;
    osg::Vec3 position;
    osg::Vec4 ambient{1, 1, 1, 1};
    osg::Vec4 diffuse{1, 1, 1, 1};
    osg::Vec4 specular{1, 1, 1, 1};
    float constantAttenuation = 1;
};

class SceneLights {
public:
    static constexpr int kCount = 3;
    // Fixed for every light; a parallel light shines along it (through the light's orientation,
    // which never changes).
    static inline const osg::Vec3 kSpotDirection{0, 0, -1};
    static constexpr float kSpotCutOff = 180;

    // Adds the lights to `root` (a group without a transform above the scene, so positions are
    // world positions) and switches lighting on for everything below it.
    explicit SceneLights(osg::Group* root);
    ~SceneLights();
    SceneLights(const SceneLights&) = delete;
    SceneLights& operator=(const SceneLights&) = delete;

    // The start-up settings of light n (1…3).
    static LightSettings initialSettings(int n);

    // Light n is 1…3; other numbers change nothing.
    const LightSettings& settings(int n) const { return settings_.at(size_t(n - 1)); }
    void setShining(int n, bool on);
    void setStyle(int n, LightStyle style);
    void setPosition(int n, const osg::Vec3& position);
    // One coordinate (0 = x, 1 = y, 2 = z).
    void setPositionAxis(int n, int axis, float value);
    void setAmbient(int n, const osg::Vec4& colour);
    void setDiffuse(int n, const osg::Vec4& colour);
    void setSpecular(int n, const osg::Vec4& colour);
    void setConstantAttenuation(int n, float value);

    // The light's position as handed to the renderer, in world space: (x, y, z, 1) for a spot or
    // omni light, the direction (w = 0) for a parallel one. Light 1's is the garment shader's.
    osg::Vec4 lightPosition(int n) const;

    osg::LightSource* glLight1() const { return sources_[0].get(); }
    osg::LightSource* glLight2() const { return sources_[1].get(); }
    osg::LightSource* glLight3() const { return sources_[2].get(); }
    osg::LightSource* source(int n) const { return sources_.at(size_t(n - 1)).get(); }
    // OpenGL light number of light n.
    static int glLightNumber(int n) { return n - 1; }

private:
    bool valid(int n) const { return n >= 1 && n <= kCount; }
    void apply(int n);

    osg::ref_ptr<osg::Group> root_;
    osg::ref_ptr<osg::Group> group_;
    std::array<osg::ref_ptr<osg::LightSource>, kCount> sources_;
    std::array<LightSettings, kCount> settings_;
};

// Colour of a colour button (bytes) as the renderer's RGBA floats: byte / 255, alpha 1.
osg::Vec4 LightColour(int red, int green, int blue);

}  // namespace mirra
