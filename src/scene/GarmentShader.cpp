/*
 * Builds the garment's shader textures and runs the GLSL pass that draws the garment with them.
 * LoadShaderMaps reads up to four JPEG maps into a material library, turning the second into a
 * normal map; NeutralShaderMap fills units with no map. GarmentShaderPass::shade binds those
 * textures and lighting values into a state set that attach merges into the slot's placement,
 * keeping the slot's own state to restore on detach. A drawable in an early render bin calls
 * RenderDirectGLRender each frame, which builds the program on the first draw with a GL context
 * and then updates the eye and light uniforms; any build failure detaches the pass for good until
 * resetRun.
 */
#include "scene/GarmentShader.h"

#include "platform/Frames.h"
#include "platform/Paths.h"

#include <QFile>
#include <QImageReader>
#include <QTimer>
#include <osg/BlendFunc>
#include <osg/Camera>
#include <osg/GLExtensions>
#include <osg/Geode>
#include <osg/State>
#include <cmath>

namespace mirra {

// Central differences of grey values give the slope; edges wrap, so x = -1 reads column w - 1 and
// tiling maps stay seamless. A flat area gives normal (0,0,1), stored as (128,128,255). Neighbours
// 100 and 60 with scale 1/150 give dx ≈ 0.267, a normal of about (-0.258, 0, 0.966) and red 95,
// blue 251.
QImage HeightToNormalMap(const QImage& height, double scale) {
    if (height.isNull()) return {};
    const QImage grey = height.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    QImage out(w, h, QImage::Format_RGB32);
    const auto at = [&](int x, int y) {
        x = (x + w) % w;
        y = (y + h) % h;
        return double(grey.constScanLine(y)[x]);
    };
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Picture rows run down while v runs up.
            const double dx = (at(x + 1, y) - at(x - 1, y)) * scale;
            const double dy = (at(x, y + 1) - at(x, y - 1)) * scale;
            double nx = -dx, ny = dy, nz = 1;
            const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= len, ny /= len, nz /= len;
            const auto c = [](double v) { return int(std::lround((v * 0.5 + 0.5) * 255)); };
            row[x] = qRgb(c(nx), c(ny), c(nz));
        }
    }
    return out;
}

int LoadShaderMaps(MaterialLibrary& lib, const QString& folder, const QString& key, const QString& colour, int nor) {
    static const char* const kFiles[4] = {"_tietu_dif_", "_tietu_bmp_", "_tietu_spec_", "_tietu_tr_"};
    // The library is cleared even when no file is found, so old maps never linger.
    lib.clear();
    int read = 0;
    for (int i = 0; i < 4; ++i) {
        const QString path = ResolvePathIn(folder, key + QLatin1String(kFiles[i]) + colour + QStringLiteral(".jpg"));
        QImage image = QImageReader(path).read();
        if (image.isNull()) continue;
        // A nor of 0 falls back to 150, which keeps the divisor nonzero.
        if (i == 1) image = HeightToNormalMap(image, 1.0 / (nor != 0 ? nor : 150));
        if (Material* m = lib.addTextureMaterial(QLatin1String(kShaderMapNames[i]), image)) {
            m->imagePath = path;
            ++read;
        }
    }
    return read;
}

osg::Texture2D* NeutralShaderMap(int unit) {
    // Each unit's texture is built once and then shared by every caller.
    static osg::ref_ptr<osg::Texture2D> maps[4];
    if (unit < 0 || unit > 3) return nullptr;
    if (!maps[unit]) {
        // The bump texel equals what HeightToNormalMap stores for a flat surface.
        static const unsigned char kTexel[4][4] = {{255, 255, 255, 255}, {128, 128, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        image->setInternalTextureFormat(GL_RGBA8);
        std::copy(kTexel[unit], kTexel[unit] + 4, image->data());
        maps[unit] = new osg::Texture2D(image);
        maps[unit]->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
        maps[unit]->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
    }
    return maps[unit].get();
}

namespace {

// An empty drawable in an early bin whose draw is the pass's draw event.
class DrawEvent : public osg::Drawable {
public:
    explicit DrawEvent(GarmentShaderPass* pass) : pass_(pass) {
        // Display lists are off so drawImplementation runs on every frame; culling is off so the
        // tiny drawable is never dropped.
        setUseDisplayList(false);
        setCullingActive(false);
        setDataVariance(osg::Object::DYNAMIC);
    }
    DrawEvent(const DrawEvent& o, const osg::CopyOp& op) : osg::Drawable(o, op), pass_(o.pass_) {}
    // META_Object's cloning needs the default constructor below, which leaves pass_ null so a
    // clone draws nothing.
    META_Object(mirra, DrawEvent)
    DrawEvent() = default;

    osg::BoundingBox computeBoundingBox() const override { return osg::BoundingBox(-1e-3f, -1e-3f, -1e-3f, 1e-3f, 1e-3f, 1e-3f); }
    void drawImplementation(osg::RenderInfo& info) const override {
        if (pass_) pass_->RenderDirectGLRender(info);
    }

private:
    GarmentShaderPass* pass_ = nullptr;
};

QString ReadText(const QString& path, bool& ok) {
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

GarmentShaderPass::GarmentShaderPass(QString name) : SceneObject(std::move(name)) {
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setCullingActive(false);
    geode->setNodeMask(~0x1u);  // never picked
    geode->addDrawable(new DrawEvent(this));
    // Bin -10 draws before the default bins, so the uniforms are set before the garment itself is
    // drawn in the same frame.
    geode->getOrCreateStateSet()->setRenderBinDetails(-10, "RenderBin");
    placement()->addChild(geode);

    state_ = new osg::StateSet;
    lightPos_ = new osg::Uniform("lightPos", osg::Vec3());
    eyePos_ = new osg::Uniform("eyePos", osg::Vec3());
    ambient_ = new osg::Uniform("ambient", osg::Vec4());
    specular_ = new osg::Uniform("specular", osg::Vec4());
    diffuse_ = new osg::Uniform("diffuse", osg::Vec4());
    specularPower_ = new osg::Uniform("specularPower", 20.0f);
    for (osg::Uniform* u : {lightPos_.get(), eyePos_.get(), ambient_.get(), specular_.get(), diffuse_.get(), specularPower_.get()}) {
        u->setDataVariance(osg::Object::DYNAMIC);
        state_->addUniform(u);
    }
    const char* const samplers[4] = {"diffuseMap", "bumpMap", "specularMap", "transparentMap"};
    // Each sampler uniform names texture unit i, matching the units shade fills.
    for (int i = 0; i < 4; ++i) state_->addUniform(new osg::Uniform(samplers[i], i));
    state_->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    state_->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    program_ = new osg::Program;
    // Shaders are added on the first draw, where a GL context is at hand.
    program_->setName("yifu");
    setVisible(false);
}

// Detaching on destruction hands the slot back its own state set.
GarmentShaderPass::~GarmentShaderPass() { detach(); }

// A fresh program replaces one that failed or was built; detach then attach puts it in place, as
// attach would otherwise return early.
void GarmentShaderPass::resetRun() {
    built_ = failed_ = told_ = false;
    error_.clear();
    program_ = new osg::Program;
    program_->setName("yifu");
    detach();
    attach();
}

void GarmentShaderPass::shade(FreeFormMesh& slot, MaterialLibrary& lib, const ShaderLook& look) {
    // Detaching first makes attach save the slot's own state, not the merged copy of an earlier
    // run.
    detach();
    for (int i = 0; i < 4; ++i) {
        const Material* m = lib.find(QLatin1String(kShaderMapNames[i]));
        osg::StateAttribute* tex = m && m->stateSet ? m->stateSet->getTextureAttribute(0, osg::StateAttribute::TEXTURE) : nullptr;
        // OVERRIDE keeps the slot's own textures from replacing the garment maps; a missing map
        // gets the neutral texel for its unit.
        state_->setTextureAttributeAndModes(unsigned(i), tex ? tex : NeutralShaderMap(i),
                                            osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    }
    ambient_->set(look.ambient);
    specular_->set(look.specular);
    diffuse_->set(look.diffuse);
    specularPower_->set(look.specularPower);
    slot_ = &slot;
    attach();
    setVisible(true);
    RequestRedraw();
}

void GarmentShaderPass::stop() {
    detach();
    slot_ = nullptr;
    setVisible(false);
    RequestRedraw();
}

void GarmentShaderPass::attach() {
    // After a failure the pass stays detached until resetRun clears failed_.
    if (!slot_ || failed_) return;
    osg::MatrixTransform* node = slot_->placement();
    if (attached_ && node->getStateSet() == attached_.get()) return;
    // The saved state is what detach puts back.
    previous_ = node->getStateSet();
    // The slot keeps its own placement state underneath (e.g. a polygon offset); the uniforms
    // are shared, so their updates reach the copy.
    attached_ = previous_ ? new osg::StateSet(*previous_, osg::CopyOp::SHALLOW_COPY) : new osg::StateSet;
    attached_->merge(*state_);
    attached_->setAttributeAndModes(program_.get(), osg::StateAttribute::ON);
    node->setStateSet(attached_.get());
}

void GarmentShaderPass::detach() {
    if (!slot_) return;
    osg::MatrixTransform* node = slot_->placement();
    // The state is restored only if the slot still holds ours, so a state set someone else placed
    // meanwhile is kept.
    if (attached_ && node->getStateSet() == attached_.get()) node->setStateSet(previous_.get());
    previous_ = nullptr;
    attached_ = nullptr;
}

void GarmentShaderPass::fail(const QString& text) {
    // Failing also stops RenderDirectGLRender, which checks failed_ first.
    failed_ = true;
    error_ = text;
    detach();
    RequestRedraw();
}

void GarmentShaderPass::updateUniforms(const osg::Vec3& eye) {
    eyePos_->set(eye);
    osg::Vec3 light = eye;
    // Without a light callback the light sits at the eye.
    if (lightPosition) {
        const osg::Vec4 p = lightPosition();
        // A parallel light: a point far along its direction.
        light = p.w() == 0 ? osg::Vec3(p.x(), p.y(), p.z()) * 1e4f : osg::Vec3(p.x(), p.y(), p.z()) / p.w();
    }
    lightPos_->set(light);
}

void GarmentShaderPass::RenderDirectGLRender(osg::RenderInfo& info) {
    if (failed_ || !slot_) return;
    osg::State& state = *info.getState();
    if (!built_) {
        // The build runs only once per run; built_ and failed_ both end it.
        const osg::GLExtensions* ext = state.get<osg::GLExtensions>();
        const bool glsl = !assumeNoGlsl && ext && ext->isGlslSupported && ext->isShaderObjectsSupported &&
                          ext->isVertexShaderSupported && ext->isFragmentShaderSupported;
        if (!glsl) {
            // No program can run here: tell once, then the garment keeps its diffuse map.
            fail(QString::fromLatin1(kNoGlslMessage));
            if (!told_) {
                told_ = true;
                // The callback is copied so the queued lambda needs no pointer to the pass; the
                // zero timer shows the message from the event loop, outside the draw.
                const auto tell = showMessage;
                QTimer::singleShot(0, [tell] {
                    if (tell) tell(QString::fromLatin1(kNoGlslMessage));
                });
            }
            return;
        }
        bool vsOk = false, fsOk = false;
        const QString vs = ReadText(ResolvePathIn(programDir, QString::fromLatin1(kGarmentVertexShader)), vsOk);
        const QString fs = ReadText(ResolvePathIn(programDir, QString::fromLatin1(kGarmentFragmentShader)), fsOk);
        if (!vsOk || !fsOk) {
            fail(QStringLiteral("garment shader files missing in %1").arg(programDir));
            return;
        }
        program_->addShader(new osg::Shader(osg::Shader::VERTEX, vs.toStdString()));
        program_->addShader(new osg::Shader(osg::Shader::FRAGMENT, fs.toStdString()));
        program_->compileGLObjects(state);
        osg::Program::PerContextProgram* pcp = program_->getPCP(state);
        if (pcp && pcp->needsLink()) pcp->linkProgram(state);
        std::string log;
        // Linking is checked as well as validation, and the link log is used as the message when
        // there is one.
        if (!pcp || !pcp->isLinked() || !pcp->validateProgram()) {
            if (pcp) pcp->getInfoLog(log);
            fail(QString::fromStdString(log.empty() ? std::string("garment shader did not link") : log));
            return;
        }
        built_ = true;
    }
    const osg::Camera* camera = info.getCurrentCamera();
    if (camera) {
        // The inverse view matrix's translation is the camera's position in world space.
        const osg::Vec3d eye = camera->getInverseViewMatrix().getTrans();
        updateUniforms(osg::Vec3(eye));
    }
}

}  // namespace mirra
