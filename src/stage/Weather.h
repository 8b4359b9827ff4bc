#pragma once
// Rain, snow and fog over the scene: three particle sources on the `Effect` dummy, three
// particle managers that own, move and draw their particles, the renderer switch
// `GLParticleFXRenderer1` that shows them over everything, and the cadencer `GLCadencer1` that
// steps them in fixed steps of 0.025 s. Random offsets come from one seeded generator, so a run
// repeats exactly. Nothing here needs a window.

#include "platform/Frames.h"
#include "platform/SceneObject.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Image>
#include <osg/Switch>
#include <random>
#include <vector>

namespace mirra {

// The node-mask bit the view's picking asks for (SceneView::kPickable): nodes without it are never
// picked. The weather's particles are drawn (their mask keeps every other bit) but lack it.
constexpr osg::Node::NodeMask kPickableNodeBit = 0x1u;

enum WeatherKind { kRain = 0, kSnow = 1, kFog = 2 };
constexpr int kWeatherKinds = 3;

struct Particle {
    osg::Vec3f position;
    osg::Vec3f velocity;
    float age = 0;        // seconds since emission
    float effectScale = 1;  // the source's effect scale when it was emitted
    float angle = 0;      // sprite rotation in radians
};

// A particle source on `Effect`: velocity mode absolute, position mode absolute offset, fast
// (box) dispersion.
struct ParticleSource {
    bool enabled = false;
    float effectScale = 1;
    double particleInterval = 0.001;  // seconds of scene time per particle
    osg::Vec3f initialPosition;       // offset from Effect's absolute position
    float positionDispersion = 0;
    osg::Vec3f positionDispersionRange{1, 1, 1};
    osg::Vec3f initialVelocity;
    float velocityDispersion = 0;
    float rotationDispersion = 0;
    double carry = 0;  // scene time not yet spent on a particle
};

// Owns the particles of one source and draws them as camera-facing sprites.
struct ParticleManager {
    QString name;
    float particleSize = 0.1f;
    float aspectRatio = 1;  // sprite width : height
    osg::Vec4f innerColour{1, 1, 1, 1};
    float lifeTime = 3;     // the last life-colour time: particles die at this age
    float sizeScale = 1;
    float rotateAngle = 0;  // radians turned over a particle's life
    bool fadeInOut = false; // colour fades in after birth and out before death
    // Share of the colour's alpha each sprite adds. Fog is tens of puffs deep along any line of
    // sight; a low share keeps it a veil instead of a white wall.
    float opacity = 1;
    std::vector<Particle> particles;

    // Sprite size of a particle: width √aspect × size, height size ÷ √aspect, times its scale.
    float spriteWidth(const Particle& p) const;
    float spriteHeight(const Particle& p) const;

    osg::ref_ptr<osg::Geometry> geometry;
};

class Weather {
public:
    static constexpr double kStepSeconds = 0.025;
    static constexpr int kMaxCatchUpSteps = 5;
    static constexpr uint32_t kDefaultSeed = 20260901u;
    // Rain and snow start around `dc_emitter`, placed here relative to `Effect`.
    static inline const osg::Vec3d kEmitterOffset{1.5, 3, 0};
    static constexpr double kTurnDegreesPerSecond = 10;

    // Hangs `dc_emitter` below `effect` and the renderer switch below `sceneRoot`. Both must
    // outlive the weather.
    Weather(SceneObject& effect, osg::Group* sceneRoot, uint32_t seed = kDefaultSeed);
    ~Weather();
    Weather(const Weather&) = delete;
    Weather& operator=(const Weather&) = delete;

    // Source n (0 rain, 1 snow, 2 fog) emits or not; a source switched on starts with no
    // time carried over.
    void enable(int n, bool on);
    bool enabled(int n) const { return sources_.at(size_t(n)).enabled; }
    // Effect scale of source n: particles emitted from now on take it.
    void setScale(int n, float value);
    float scale(int n) const { return sources_.at(size_t(n)).effectScale; }

    // What a check box does: switches weather n on or off; the cadencer runs and the renderer
    // shows while any weather is on (`othersOn`: another weather is still on).
    void switchWeather(int n, bool on, bool othersOn);

    // One cadencer step: GLCadencer1Progress, then every manager moves, ages and emits.
    void step(double dt);
    // The per-step update of the scene: Effect turns, rain and snow aim from dc_emitter.
    void GLCadencer1Progress(double dt);

    // The cadencer: runs while any weather is on.
    Ticker& GLCadencer1() { return cadencer_; }
    const Ticker& GLCadencer1() const { return cadencer_; }
    void setCadencerEnabled(bool on);
    bool cadencerEnabled() const { return cadencer_.running(); }

    // The renderer: one switch holding the three managers' sprites.
    osg::Switch* GLParticleFXRenderer1() const { return renderer_.get(); }
    void setRendererVisible(bool visible);
    bool rendererVisible() const;

    SceneObject& Effect() { return effect_; }
    SceneObject& dc_emitter() { return *emitter_; }
    osg::Vec3d emitterPosition() const;

    ParticleSource& source(int n) { return sources_.at(size_t(n)); }
    const ParticleSource& source(int n) const { return sources_.at(size_t(n)); }
    ParticleManager& manager(int n) { return managers_.at(size_t(n)); }
    const ParticleManager& manager(int n) const { return managers_.at(size_t(n)); }
    size_t particleCount() const;

    // Starts the random sequence again (tests repeat a run).
    void reseed(uint32_t seed) { random_.seed(seed); }

    // Sprite pictures made in code: a radial light spot and a faded Perlin-noise puff.
    static osg::ref_ptr<osg::Image> MakeLightSpot(int size);
    static osg::ref_ptr<osg::Image> MakePerlinPuff(int size, float smoothness, float brightness, float gamma,
                                                   float amplitude, uint32_t seed);

private:
    float uniform(float halfRange);  // uniform in [-halfRange, +halfRange]
    void emitParticles(int n, double dt);
    void move(ParticleManager& m, double dt);
    void rebuild(ParticleManager& m);
    void buildRenderer();

    SceneObject& effect_;
    osg::ref_ptr<osg::Group> sceneRoot_;
    std::unique_ptr<SceneObject> emitter_;
    std::array<ParticleSource, kWeatherKinds> sources_;
    std::array<ParticleManager, kWeatherKinds> managers_;
    std::mt19937 random_;
    Ticker cadencer_;
    osg::ref_ptr<osg::Switch> renderer_;
    osg::ref_ptr<osg::Geode> geode_;
};

}  // namespace mirra
