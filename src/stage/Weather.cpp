/*
 * Runs the rain, snow and fog effect. The constructor fills three particle sources and three
 * managers with fixed settings. It then builds one switch holding a geode, with one quad geometry
 * per manager, drawn by a camera-facing sprite shader over the scene. Each cadencer tick calls
 * step, which turns Effect and re-aims rain and snow from dc_emitter; then, for every kind, it
 * moves and expires old particles, emits the ones now due and rewrites that manager's vertex
 * arrays. Sources, managers and the single random generator are shared state changed only along
 * this path, so a seeded run repeats draw for draw. switchWeather ties both the cadencer and the
 * switch's visibility to whether any kind is still on.
 */
#include "stage/Weather.h"

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Program>
#include <osg/Shader>
#include <osg/Texture2D>
#include <osg/Uniform>
#include <algorithm>
#include <cmath>

namespace mirra {

namespace {

// Sprites face the camera: each particle is four vertices at its centre, spread in eye space by
// the corner (texture coordinate 0), the half width and height and the rotation (coordinate 1).
// A sprite that follows its velocity (coordinate 1's w) turns its height along the velocity's
// picture on the screen (coordinate 2), so rain streaks lie along their fall.
const char* const kSpriteVertex = R"(#version 120
varying vec2 uv;
void main() {
    vec4 centre = gl_ModelViewMatrix * gl_Vertex;
    vec4 shape = gl_MultiTexCoord1;
    float a = shape.z;
    if (shape.w > 0.5) {
        vec2 v = (gl_ModelViewMatrix * vec4(gl_MultiTexCoord2.xyz, 0.0)).xy;
        if (dot(v, v) > 1e-8) a = atan(v.y, v.x) - 1.5707963;
    }
    vec2 o = (gl_MultiTexCoord0.xy * 2.0 - 1.0) * shape.xy;
    float c = cos(a), s = sin(a);
    o = vec2(c * o.x - s * o.y, s * o.x + c * o.y);
    gl_Position = gl_ProjectionMatrix * (centre + vec4(o, 0.0, 0.0));
    gl_FrontColor = gl_Color;
    uv = gl_MultiTexCoord0.xy;
}
)";

// Tints the sprite picture by the vertex colour; with the additive blend set on the renderer, that
// alpha decides how much light each sprite adds.
const char* const kSpriteFragment = R"(#version 120
uniform sampler2D sprite;
varying vec2 uv;
void main() { gl_FragColor = gl_Color * texture2D(sprite, uv); }
)";

// Classic gradient noise on a periodic lattice.
class Perlin {
public:
    // Shuffles 0..255 and repeats them in the upper half, so a lookup perm[a] + b with a and b
    // below 256 reaches at most index 510 and never runs past the array.
    explicit Perlin(uint32_t seed) {
        std::mt19937 g(seed);
        for (int i = 0; i < 256; ++i) perm_[size_t(i)] = i;
        std::shuffle(perm_.begin(), perm_.begin() + 256, g);
        for (int i = 0; i < 256; ++i) perm_[size_t(256 + i)] = perm_[size_t(i)];
    }
    // In about [-1, 1]; period `period` lattice cells in both directions.
    float noise(float x, float y, int period) const {
        // Floor rather than truncation, so negative coordinates pick the cell to their left: x =
        // -0.3 gives cell -1 and xf 0.7.
        const int xi = int(std::floor(x)), yi = int(std::floor(y));
        const float xf = x - float(xi), yf = y - float(yi);
        auto h = [&](int i, int j) {
            // Wraps lattice indices into [0, period) even when negative (i = -1 with period 4
            // gives 3), which is what makes the noise repeat every period cells.
            i = ((i % period) + period) % period;
            j = ((j % period) + period) % period;
            return perm_[size_t(perm_[size_t(i & 255)] + (j & 255))];
        };
        // Picks one of eight gradient directions from the hash's low three bits and returns its
        // dot product with the offset from that lattice corner.
        auto grad = [](int hash, float dx, float dy) {
            switch (hash & 7) {
                case 0: return dx + dy;
                case 1: return dx - dy;
                case 2: return -dx + dy;
                case 3: return -dx - dy;
                case 4: return dx;
                case 5: return -dx;
                case 6: return dy;
                default: return -dy;
            }
        };
        // Quintic curve 6t⁵ − 15t⁴ + 10t³: 0 at 0, 1 at 1, 0.5 at 0.5, with flat first and second
        // derivatives at both ends, so neighbouring cells join without creases.
        auto fade = [](float t) { return t * t * t * (t * (t * 6 - 15) + 10); };
        const float u = fade(xf), v = fade(yf);
        const float a = grad(h(xi, yi), xf, yf), b = grad(h(xi + 1, yi), xf - 1, yf);
        const float c = grad(h(xi, yi + 1), xf, yf - 1), d = grad(h(xi + 1, yi + 1), xf - 1, yf - 1);
        // Blends the four corner values along x first, then blends those two results along y.
        const float x1 = a + (b - a) * u, x2 = c + (d - c) * u;
        return x1 + (x2 - x1) * v;
    }

private:
    std::array<int, 512> perm_{};
};

// Each manager gets its own state set binding its picture to texture unit 0, the unit the shader's
// sprite sampler reads; mipmapped minification smooths small distant sprites, and edge clamping
// stops the rim from sampling the opposite edge.
osg::ref_ptr<osg::StateSet> spriteState(osg::Image* image) {
    osg::ref_ptr<osg::StateSet> ss = new osg::StateSet;
    osg::ref_ptr<osg::Texture2D> tex = new osg::Texture2D(image);
    tex->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    tex->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    tex->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    tex->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    tex->setResizeNonPowerOfTwoHint(false);
    ss->setTextureAttributeAndModes(0, tex, osg::StateAttribute::ON);
    return ss;
}

}  // namespace

// Rain: √0.05 ≈ 0.224, times size 0.1 and effect scale 10, gives about 0.22 wide, while
// spriteHeight gives 0.1 ÷ 0.224 × 10 ≈ 4.47 tall, a thin streak; width × height stays size² ×
// scales whatever the aspect.
float ParticleManager::spriteWidth(const Particle& p) const {
    return std::sqrt(aspectRatio) * particleSize * sizeScale * p.effectScale;
}

float ParticleManager::spriteHeight(const Particle& p) const {
    return particleSize / std::sqrt(aspectRatio) * sizeScale * p.effectScale;
}

Weather::Weather(SceneObject& effect, osg::Group* sceneRoot, uint32_t seed)
    : effect_(effect),
      sceneRoot_(sceneRoot),
      random_(seed),
      cadencer_(kStepSeconds, [this](double dt) { step(dt); }, kMaxCatchUpSteps) {
    // dc_emitter hangs under Effect at kEmitterOffset, so it circles as Effect turns, and its
    // world position becomes the rain and snow origin each step.
    emitter_ = std::make_unique<SceneObject>(QStringLiteral("dc_emitter"));
    emitter_->setPosition(kEmitterOffset);
    effect_.addChild(*emitter_);

    // Sources on Effect, in the order rain, snow, fog; all disabled at start.
    ParticleSource& rain = sources_[kRain];
    // Rain emits one particle per millisecond, 25 per 0.025 s step, spread ±25 on each axis (range
    // 5 × dispersion 5) around its origin.
    rain.effectScale = 10;
    rain.particleInterval = 0.001;
    rain.positionDispersion = 5;
    rain.positionDispersionRange = {5, 5, 5};
    ParticleSource& snow = sources_[kSnow];
    snow.effectScale = 5;
    snow.particleInterval = 0.001;
    snow.positionDispersion = 5;
    snow.positionDispersionRange = {5, 5, 5};
    ParticleSource& fog = sources_[kFog];
    // Fog emits one puff every 5 ms, 5 per step, spread ±40, ±10 and ±30 around a point one unit
    // below Effect, rising at 2 with ±0.2 jitter per axis and starting at a random angle within
    // ±π.
    fog.effectScale = 6;
    fog.particleInterval = 0.005;
    fog.initialPosition = {0, -1, 0};
    fog.positionDispersion = 1;
    fog.positionDispersionRange = {40, 10, 30};
    fog.initialVelocity = {0, 2, 0};
    fog.velocityDispersion = 0.2f;
    fog.rotationDispersion = 1;

    // Rain streaks are 20 times taller than wide and live 3 s, so at 25 per step over 120 steps
    // about 3000 rain particles exist at once.
    ParticleManager& rainM = managers_[kRain];
    rainM.name = QStringLiteral("GLPointLightPFXManager1");
    rainM.particleSize = 0.1f;
    rainM.aspectRatio = 0.05f;
    rainM.innerColour = {1, 1, 1, 0.3f};
    rainM.lifeTime = 3;
    ParticleManager& snowM = managers_[kSnow];
    snowM.name = QStringLiteral("GLPointLightPFXManager2");
    snowM.particleSize = 0.1f;
    snowM.aspectRatio = 0.5f;
    snowM.innerColour = {1, 1, 1, 1};
    snowM.lifeTime = 3;
    // Fog puffs live 15 s and turn one radian over their life; one puff per 5 ms for 15 s keeps
    // about 3000 alive, hence each adds only a fifth of its 0.5 alpha.
    ParticleManager& fogM = managers_[kFog];
    fogM.name = QStringLiteral("GLPerlinPFXManager1");
    fogM.particleSize = 1.5f;
    fogM.aspectRatio = 1;
    fogM.innerColour = {1, 1, 1, 0.5f};
    fogM.lifeTime = 15;
    fogM.rotateAngle = 1;
    fogM.fadeInOut = true;
    fogM.opacity = 0.2f;

    buildRenderer();
}

// Stops the cadencer first so no step runs during teardown, then detaches the renderer and
// dc_emitter's node from the graphs they were hung in.
Weather::~Weather() {
    cadencer_.stop();
    if (sceneRoot_) sceneRoot_->removeChild(renderer_.get());
    if (emitter_) effect_.placement()->removeChild(emitter_->node());
}

void Weather::buildRenderer() {
    renderer_ = new osg::Switch;
    renderer_->setName("GLParticleFXRenderer1");
    // Drawn and culled like anything else, but never picked.
    renderer_->setNodeMask(~kPickableNodeBit);
    // Culling is off here, on the geode and on every geometry, because particle bounds change
    // every step and a bound from an earlier step could drop visible sprites.
    renderer_->setCullingActive(false);
    geode_ = new osg::Geode;
    geode_->setName("GLParticleFXRenderer1.sprites");
    geode_->setCullingActive(false);
    geode_->setNodeMask(~kPickableNodeBit);
    // The geode starts as the switch's hidden child; setRendererVisible flips that one value.
    renderer_->addChild(geode_, false);

    // Over everything: no depth test, no depth writes, unlit, added to what lies behind, after
    // the scene.
    osg::StateSet* ss = renderer_->getOrCreateStateSet();
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    // Depth compare ALWAYS with writes off, so sprites neither hide behind the scene nor hide one
    // another; lighting is off and protected so no state below can turn it back on.
    ss->setAttribute(new osg::Depth(osg::Depth::ALWAYS, 0, 1, false));
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    // Additive blend: each sprite adds colour × alpha, so overlaps brighten and the draw order
    // within the bin does not change the sum.
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE), osg::StateAttribute::ON);
    // Bin number 1000 sorts after the default opaque and transparent bins (0 and 10), so the scene
    // is already drawn when the sprites go over it.
    ss->setRenderBinDetails(1000, "RenderBin");
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->setName("weatherSprites");
    program->addShader(new osg::Shader(osg::Shader::VERTEX, kSpriteVertex));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, kSpriteFragment));
    ss->setAttributeAndModes(program, osg::StateAttribute::ON);
    // Binds the sampler to unit 0, where spriteState puts each picture.
    ss->addUniform(new osg::Uniform("sprite", 0));

    // Rain and snow share one 64-pixel spot; fog gets a 128-pixel puff with smoothness 1,
    // brightness 0.2, gamma 1 and amplitude 75.
    osg::ref_ptr<osg::Image> spot = MakeLightSpot(64);
    osg::ref_ptr<osg::Image> puff = MakePerlinPuff(128, 1, 0.2f, 1, 75, kDefaultSeed);
    for (int n = 0; n < kWeatherKinds; ++n) {
        ParticleManager& m = managers_[size_t(n)];
        m.geometry = new osg::Geometry;
        m.geometry->setName(m.name.toStdString());
        // No display list and dynamic data, because rebuild rewrites every array each step and
        // marks them dirty so the buffer objects are filled again.
        m.geometry->setUseDisplayList(false);
        m.geometry->setUseVertexBufferObjects(true);
        m.geometry->setDataVariance(osg::Object::DYNAMIC);
        m.geometry->setCullingActive(false);
        // These five per-vertex arrays feed the shader: centre, colour, corner (unit 0), half size
        // with angle and follow flag (unit 1) and velocity (unit 2); rebuild casts them back to
        // exactly these types, so a change here must be matched there.
        m.geometry->setVertexArray(new osg::Vec3Array);
        m.geometry->setColorArray(new osg::Vec4Array, osg::Array::BIND_PER_VERTEX);
        m.geometry->setTexCoordArray(0, new osg::Vec2Array, osg::Array::BIND_PER_VERTEX);
        m.geometry->setTexCoordArray(1, new osg::Vec4Array, osg::Array::BIND_PER_VERTEX);
        m.geometry->setTexCoordArray(2, new osg::Vec3Array, osg::Array::BIND_PER_VERTEX);
        // Quads with count 0 draw nothing until rebuild sets four vertices per particle.
        m.geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 0));
        m.geometry->setStateSet(spriteState(n == kFog ? puff.get() : spot.get()));
        geode_->addDrawable(m.geometry);
    }
    if (sceneRoot_) sceneRoot_->addChild(renderer_);
}

// Carry is zeroed only on an off-to-on change: while a source is off, emitParticles returns before
// adding time, so its carry stays frozen; enabling an already-on source keeps it.
void Weather::enable(int n, bool on) {
    ParticleSource& s = sources_.at(size_t(n));
    if (on && !s.enabled) s.carry = 0;
    s.enabled = on;
}

void Weather::setScale(int n, float value) { sources_.at(size_t(n)).effectScale = value; }

// Example: with rain on, switching snow off with othersOn true leaves cadencer and renderer
// running; switching the last weather off stops both, leaving any remaining particles frozen and
// hidden.
void Weather::switchWeather(int n, bool on, bool othersOn) {
    enable(n, on);
    if (on) {
        setCadencerEnabled(true);
        setRendererVisible(true);
    } else if (!othersOn) {
        setCadencerEnabled(false);
        setRendererVisible(false);
    }
}

void Weather::setCadencerEnabled(bool on) {
    if (on)
        cadencer_.start();
    else
        cadencer_.stop();
}

void Weather::setRendererVisible(bool visible) {
    // Returns early when nothing changes, so no redraw is requested for a no-op.
    if (renderer_->getValue(0) == visible) return;
    renderer_->setValue(0, visible);
    RequestRedraw();
}

bool Weather::rendererVisible() const { return renderer_->getValue(0); }

osg::Vec3d Weather::emitterPosition() const { return emitter_->worldMatrix().getTrans(); }

size_t Weather::particleCount() const {
    size_t n = 0;
    for (const ParticleManager& m : managers_) n += m.particles.size();
    return n;
}

// mt19937 yields 32 bits; the top 24 scaled by 2⁻²⁴ give u in [0, 1), so the result lies in
// [-halfRange, halfRange), and a halfRange of 0 still consumes one draw.
float Weather::uniform(float halfRange) {
    // 24 random bits: the same numbers on every standard library.
    const float u = float(random_() >> 8) * (1.0f / 16777216.0f);
    return (2 * u - 1) * halfRange;
}

// Turns Effect 10 degrees per second, 0.25 per step, then aims rain at speed 10 and snow at speed
// 4 from dc_emitter's world position straight at the world origin; fog keeps its fixed offset and
// upward drift.
void Weather::GLCadencer1Progress(double dt) {
    effect_.turn(dt * kTurnDegreesPerSecond);
    const osg::Vec3d p = emitterPosition();
    osg::Vec3d towardsCentre = -p;
    towardsCentre.normalize();
    sources_[kRain].initialPosition = osg::Vec3f(p);
    sources_[kRain].initialVelocity = osg::Vec3f(towardsCentre * 10);
    sources_[kSnow].initialPosition = osg::Vec3f(p);
    sources_[kSnow].initialVelocity = osg::Vec3f(towardsCentre * 4);
}

// Moving comes before emitting because emitParticles already advances each newborn by its own age;
// every kind is moved even when its source is off, so its particles keep travelling until they
// die.
void Weather::step(double dt) {
    GLCadencer1Progress(dt);
    for (int n = 0; n < kWeatherKinds; ++n) {
        move(managers_[size_t(n)], dt);
        emitParticles(n, dt);
        rebuild(managers_[size_t(n)]);
    }
    RequestRedraw();
}

void Weather::move(ParticleManager& m, double dt) {
    // Friction 1: no slowing down.
    const float t = float(dt);
    for (Particle& p : m.particles) {
        p.position += p.velocity * t;
        p.age += t;
    }
    // Erase-remove drops particles at or past lifeTime in one pass and keeps the survivors in
    // emission order.
    m.particles.erase(std::remove_if(m.particles.begin(), m.particles.end(),
                                     [&](const Particle& p) { return p.age >= m.lifeTime; }),
                      m.particles.end());
}

void Weather::emitParticles(int n, double dt) {
    ParticleSource& s = sources_[size_t(n)];
    ParticleManager& m = managers_[size_t(n)];
    if (!s.enabled) return;
    s.carry += dt;
    // Effect's world position plus the source's offset, read each step so the cloud follows
    // Effect.
    const osg::Vec3f origin = osg::Vec3f(effect_.worldMatrix().getTrans()) + s.initialPosition;
    const osg::Vec3f spread = s.positionDispersionRange * s.positionDispersion;
    // The particles due in this step are born one interval apart; each has moved since its birth.
    int due = int(std::floor(s.carry / s.particleInterval + 1e-9));
    const double firstAge = s.carry - s.particleInterval;
    s.carry -= due * s.particleInterval;
    // Clamped so the epsilon above can never leave a negative backlog.
    if (s.carry < 0) s.carry = 0;
    for (int j = 0; j < due; ++j) {
        Particle p;
        p.position = origin + osg::Vec3f(uniform(spread.x()), uniform(spread.y()), uniform(spread.z()));
        p.velocity = s.initialVelocity + osg::Vec3f(uniform(s.velocityDispersion), uniform(s.velocityDispersion),
                                                    uniform(s.velocityDispersion));
        // The draw is skipped when rotation dispersion is 0, so rain and snow take six random
        // values per particle and fog seven; changing this shifts every later value in a seeded
        // run.
        p.angle = s.rotationDispersion != 0 ? uniform(float(M_PI) * s.rotationDispersion) : 0.0f;
        p.effectScale = s.effectScale;
        // Never negative, so the newest particle is placed no earlier than its origin.
        p.age = float(std::max(0.0, firstAge - j * s.particleInterval));
        p.position += p.velocity * p.age;
        // A newborn already older than the manager's life is dropped rather than shown for a
        // frame.
        if (p.age < m.lifeTime) m.particles.push_back(p);
    }
}

// Rewrites the geometry from scratch: four vertices per particle, all at the particle's centre and
// differing only in their corner, so the shader does the spreading.
void Weather::rebuild(ParticleManager& m) {
    auto* v = static_cast<osg::Vec3Array*>(m.geometry->getVertexArray());
    auto* c = static_cast<osg::Vec4Array*>(m.geometry->getColorArray());
    auto* t0 = static_cast<osg::Vec2Array*>(m.geometry->getTexCoordArray(0));
    auto* t1 = static_cast<osg::Vec4Array*>(m.geometry->getTexCoordArray(1));
    auto* t2 = static_cast<osg::Vec3Array*>(m.geometry->getTexCoordArray(2));
    const size_t n = m.particles.size() * 4;
    v->resize(n);
    c->resize(n);
    t0->resize(n);
    t1->resize(n);
    t2->resize(n);
    static const osg::Vec2f corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Only the rain manager sets the follow flag, so only rain streaks turn along their on-screen
    // velocity; snow and fog keep their own angle.
    const float follow = &m == &managers_[kRain] ? 1.0f : 0.0f;
    size_t i = 0;
    for (const Particle& p : m.particles) {
        osg::Vec4f colour = m.innerColour;
        colour.a() *= m.opacity;
        // Example fog puff at 0.75 s of 15: life 0.05 gives min(0.5, 4.75) = 0.5, so alpha is 0.5
        // × 0.2 × 0.5 = 0.05; at 13.5 s, life 0.9 gives 0.1 / 0.2 = 0.5 again.
        if (m.fadeInOut) {
            // Puffs grow in over their first tenth and thin out over their last fifth.
            const float life = p.age / m.lifeTime;
            colour.a() *= std::clamp(std::min(life / 0.1f, (1 - life) / 0.2f), 0.0f, 1.0f);
        }
        // The angle grows linearly from the emission angle by rotateAngle over a full life.
        const float angle = p.angle + m.rotateAngle * (p.age / m.lifeTime);
        const osg::Vec4f shape(m.spriteWidth(p) / 2, m.spriteHeight(p) / 2, angle, follow);
        for (int k = 0; k < 4; ++k, ++i) {
            (*v)[i] = p.position;
            (*c)[i] = colour;
            (*t0)[i] = corners[k];
            (*t1)[i] = shape;
            (*t2)[i] = p.velocity;
        }
    }
    // Every array is marked dirty so it is uploaded again, the draw count follows the vertex
    // count, and the bound is recomputed.
    for (osg::Array* a : {static_cast<osg::Array*>(v), static_cast<osg::Array*>(c), static_cast<osg::Array*>(t0),
                          static_cast<osg::Array*>(t1), static_cast<osg::Array*>(t2)})
        a->dirty();
    static_cast<osg::DrawArrays*>(m.geometry->getPrimitiveSet(0))->setCount(GLsizei(n));
    m.geometry->dirtyBound();
}

// A pixel at half the radius has d 0.5 and alpha 0.25 × 255 ≈ 64; pixels at or past the rim have d
// clamped to 1 and are fully clear, and the colour is white so only the vertex colour tints it.
osg::ref_ptr<osg::Image> Weather::MakeLightSpot(int size) {
    osg::ref_ptr<osg::Image> img = new osg::Image;
    img->allocateImage(size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    const float r = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f - r) / r, dy = (y + 0.5f - r) / r;
            const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            // Bright in the middle, falling smoothly to nothing at the rim.
            const float a = (1 - d) * (1 - d);
            unsigned char* px = img->data(x, y);
            px[0] = px[1] = px[2] = 255;
            px[3] = static_cast<unsigned char>(std::lround(a * 255));
        }
    return img;
}

// Each pixel sums four octaves at periods 4, 8, 16 and 32 cells across the picture, so every
// octave tiles with the picture; the sum is mapped around brightness and multiplied by a rim fade.
osg::ref_ptr<osg::Image> Weather::MakePerlinPuff(int size, float smoothness, float brightness, float gamma,
                                                  float amplitude, uint32_t seed) {
    osg::ref_ptr<osg::Image> img = new osg::Image;
    img->allocateImage(size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    const Perlin perlin(seed);
    const float r = size / 2.0f;
    // With the defaults, contrast 0.75 and brightness 0.2 put v between 0.05 and 0.35 before
    // gamma.
    const float contrast = amplitude / 100.0f;
    // Gamma is floored at 0.05 to keep the exponent finite; gamma 1 leaves v unchanged.
    const float invGamma = 1.0f / std::max(0.05f, gamma);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Four octaves of noise, in about [-1, 1].
            float n = 0, amp = 1, total = 0;
            for (int o = 0; o < 4; ++o) {
                const int period = 4 << o;
                n += amp * perlin.noise(x * period / float(size), y * period / float(size), period);
                total += amp;
                amp *= 0.5f;
            }
            // Octave weights sum to 1.875 (1 + 0.5 + 0.25 + 0.125); dividing by it normalises, and
            // the doubling stretches the usually small noise values before clamping.
            n = std::clamp(2 * n / total, -1.0f, 1.0f);
            // Brightness is the puff's mean density; the amplitude (percent) sets how patchy it is.
            float v = std::clamp(brightness * (1 + contrast * n), 0.0f, 1.0f);
            v = std::pow(v, invGamma);
            // Fade: the puff thins out towards its rim, the smoother the softer.
            const float dx = (x + 0.5f - r) / r, dy = (y + 0.5f - r) / r;
            const float rim = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            // Smoothness 1 squares the rim, so a pixel halfway out keeps a quarter of its alpha.
            const float fade = std::pow(rim, 1 + std::max(0.0f, smoothness));
            unsigned char* px = img->data(x, y);
            px[0] = px[1] = px[2] = 255;
            px[3] = static_cast<unsigned char>(std::lround(v * fade * 255));
        }
    return img;
}

}  // namespace mirra
