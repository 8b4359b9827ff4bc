#pragma once
// The garment shader: a catalog garment drawn with a GLSL program that combines four maps of a
// colour set (diffuse, normal, specular, transparency), lit by the scene's first light and seen
// from the camera. The scene object `RenderDirectGL` switches the program onto the garment's own
// slot; its draw event builds the program once per run and watches for failure, after which the
// slot is drawn by the normal pass with its diffuse map.

#include "platform/Materials.h"
#include "platform/SceneObject.h"

#include <QImage>
#include <functional>
#include <osg/Program>
#include <osg/RenderInfo>
#include <osg/Texture2D>
#include <osg/Uniform>

namespace mirra {

// The four maps of a shader garment, in texture-unit order.
inline constexpr const char* kShaderMapNames[4] = {"diffuse", "bump", "specular", "transparent"};
// The shader files, relative to the program folder.
inline constexpr const char* kGarmentVertexShader = "cloths\\shaders\\yifu.vs.glsl";
inline constexpr const char* kGarmentFragmentShader = "cloths\\shaders\\yifu.fs.glsl";
inline constexpr const char* kNoGlslMessage = "Your hardware/driver doesn't support GLSL and can't execute this demo!";

// The colour vectors and specular power the program receives.
struct ShaderLook {
    osg::Vec4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
    osg::Vec4 specular{0.3f, 0.3f, 0.3f, 1.0f};
    osg::Vec4 diffuse{0.9f, 0.9f, 0.9f, 1.0f};
    float specularPower = 20;
};

// A grey height map (luminance 0…255) turned into a tangent-space normal map: the slope between
// neighbours times `scale` (1 / the descriptor's "nor"); edges repeat, as the texture wraps.
QImage HeightToNormalMap(const QImage& height, double scale);

// Reads the colour set's maps into `lib` from `folder`: key + "_tietu_dif_" + colour + ".jpg"
// into "diffuse", "_tietu_bmp_" (a height map, converted with 1/nor) into "bump",
// "_tietu_spec_" into "specular", "_tietu_tr_" into "transparent". A missing file leaves that
// material out. Returns how many maps were read.
int LoadShaderMaps(MaterialLibrary& lib, const QString& folder, const QString& key, const QString& colour, int nor);

// The 1×1 textures bound where a map is missing: white diffuse, flat normal, no gloss, opaque.
osg::Texture2D* NeutralShaderMap(int unit);

class GarmentShaderPass : public SceneObject {
public:
    explicit GarmentShaderPass(QString name = QStringLiteral("RenderDirectGL"));
    ~GarmentShaderPass() override;

    // Folder the shader files are read from (the program folder).
    QString programDir;
    // The first scene light's position in world space (w = 0: a direction). Without it the light
    // sits at the camera.
    std::function<osg::Vec4()> lightPosition;
    // Shown once when the driver has no GLSL; the garment then keeps its diffuse map.
    std::function<void(const QString&)> showMessage;
    // Tests: behave as on a driver without GLSL.
    bool assumeNoGlsl = false;

    // Draws `slot` with the program and the maps of `lib` from the next frame on, and shows the
    // pass. The library must outlive the use.
    void shade(FreeFormMesh& slot, MaterialLibrary& lib, const ShaderLook& look);
    // Hides the pass; the slot goes back to the normal pass.
    void stop();
    FreeFormMesh* shadedSlot() const { return slot_; }
    // True while a garment is drawn by the program (shown, built or not yet built, not failed).
    bool active() const { return slot_ && !failed_; }

    bool built() const { return built_; }
    bool failed() const { return failed_; }
    const QString& errorText() const { return error_; }
    // FormCreate: a new run builds the program again.
    void resetRun();

    // The draw event: called by the renderer each frame while the pass is shown.
    void RenderDirectGLRender(osg::RenderInfo& info);

    // The state the shaded slot draws with (null while none is shaded).
    osg::StateSet* shaderState() const { return attached_.get(); }

private:
    void attach();
    void detach();
    void fail(const QString& text);
    void updateUniforms(const osg::Vec3& eye);

    FreeFormMesh* slot_ = nullptr;
    bool built_ = false, failed_ = false, told_ = false;
    QString error_;
    osg::ref_ptr<osg::Program> program_;
    osg::ref_ptr<osg::StateSet> state_;
    osg::ref_ptr<osg::Uniform> lightPos_, eyePos_, ambient_, specular_, diffuse_, specularPower_;
    osg::ref_ptr<osg::StateSet> previous_;  // the slot's placement state before shading
    osg::ref_ptr<osg::StateSet> attached_;  // what the slot's placement draws with meanwhile
};

}  // namespace mirra
