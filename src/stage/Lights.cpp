#include "stage/Lights.h"

#include "platform/Frames.h"

#include <osg/LightModel>

namespace mirra {

namespace {

// The surfaces' response to the lights. The lights' ambient colours are white, so a surface
// that took its ambient colour from its (white) vertex colour would be lit to white everywhere;
// a low ambient and a strong diffuse keep the shape readable, and a faint highlight rounds limbs
// and cloth (and lets the lights' highlight colour show).
constexpr float kMaterialAmbient = 0.2f;
constexpr float kMaterialDiffuse = 0.8f;
constexpr float kMaterialSpecular = 0.15f;
constexpr float kMaterialShininess = 24.0f;

}  // namespace

osg::Vec4 LightColour(int red, int green, int blue) {
    return {float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f, 1.0f};
}

LightSettings SceneLights::initialSettings(int n) {
    LightSettings s;
    switch (n) {
        case 1:
            s.position.set(58, 100, 43);
            s.constantAttenuation = 3.9f;
            break;
        case 2:
            s.position.set(-100, 89, -51);
            s.constantAttenuation = 1.4f;
            break;
        case 3:
            s.style = LightStyle::Spot;
            s.position.set(30, -100, -100);
            s.constantAttenuation = 1.9f;
            break;
        default: break;
    }
    return s;
}

SceneLights::SceneLights(osg::Group* root) : root_(root) {
    group_ = new osg::Group;
    group_->setName("lights");
    osg::StateSet* ss = root_->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    osg::ref_ptr<osg::LightModel> model = new osg::LightModel;
    model->setTwoSided(true);
    model->setAmbientIntensity(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
    model->setColorControl(osg::LightModel::SEPARATE_SPECULAR_COLOR);
    ss->setAttributeAndModes(model);
    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setColorMode(osg::Material::OFF);
    const float a = kMaterialAmbient, d = kMaterialDiffuse, sp = kMaterialSpecular;
    material->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4(a, a, a, 1));
    material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(d, d, d, 1));
    material->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4(sp, sp, sp, 1));
    material->setShininess(osg::Material::FRONT_AND_BACK, kMaterialShininess);
    ss->setAttributeAndModes(material);

    for (int n = 1; n <= kCount; ++n) {
        osg::ref_ptr<osg::Light> light = new osg::Light(glLightNumber(n));
        osg::ref_ptr<osg::LightSource> source = new osg::LightSource;
        source->setName("glLight" + std::to_string(n));
        source->setLight(light);
        // Positions are taken through the model-view of the place in the graph: directly below
        // the scene root that is the camera's view alone, so they stay fixed in the world.
        source->setReferenceFrame(osg::LightSource::RELATIVE_RF);
        sources_[size_t(n - 1)] = source;
        settings_[size_t(n - 1)] = initialSettings(n);
        group_->addChild(source);
        apply(n);
    }
    root_->addChild(group_);
    RequestRedraw();
}

SceneLights::~SceneLights() {
    root_->removeChild(group_);
    osg::StateSet* ss = root_->getOrCreateStateSet();
    for (int n = 1; n <= kCount; ++n) ss->removeMode(GLenum(GL_LIGHT0 + glLightNumber(n)));
    ss->removeAttribute(osg::StateAttribute::MATERIAL);
    ss->removeAttribute(osg::StateAttribute::LIGHTMODEL);
    ss->removeMode(GL_LIGHTING);
    RequestRedraw();
}

osg::Vec4 SceneLights::lightPosition(int n) const {
    if (!valid(n)) return {};
    const LightSettings& s = settings(n);
    if (s.style == LightStyle::Parallel) return osg::Vec4(kSpotDirection, 0.0f);
    return osg::Vec4(s.position, 1.0f);
}

void SceneLights::apply(int n) {
    const LightSettings& s = settings(n);
    osg::Light* light = sources_[size_t(n - 1)]->getLight();
    light->setPosition(lightPosition(n));
    light->setDirection(kSpotDirection);
    // Spot and omni lights both reach the renderer with the cut-off of 180: the cone does not
    // narrow, so the two light alike.
    light->setSpotCutoff(kSpotCutOff);
    light->setSpotExponent(0);
    light->setAmbient(s.ambient);
    light->setDiffuse(s.diffuse);
    light->setSpecular(s.specular);
    light->setConstantAttenuation(s.constantAttenuation);
    light->setLinearAttenuation(0);
    light->setQuadraticAttenuation(0);
    sources_[size_t(n - 1)]->setStateSetModes(*root_->getOrCreateStateSet(),
                                              s.shining ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
    RequestRedraw();
}

void SceneLights::setShining(int n, bool on) {
    if (!valid(n)) return;
    settings_[size_t(n - 1)].shining = on;
    apply(n);
}

void SceneLights::setStyle(int n, LightStyle style) {
    if (!valid(n)) return;
    settings_[size_t(n - 1)].style = style;
    apply(n);
}

void SceneLights::setPosition(int n, const osg::Vec3& position) {
    if (!valid(n)) return;
    settings_[size_t(n - 1)].position = position;
    apply(n);
}

void SceneLights::setPositionAxis(int n, int axis, float value) {
    if (!valid(n) || axis < 0 || axis > 2) return;
    settings_[size_t(n - 1)].position[axis] = value;
    apply(n);
}

void SceneLights::setAmbient(int n, const osg::Vec4& colour) {
    if (!valid(n)) return;
    settings_[size_t(n - 1)].ambient = colour;
    apply(n);
}

void SceneLights::setDiffuse(int n, const osg::Vec4& colour) {
    if (!valid(n)) return;
    settings_[size_t(n - 1)].diffuse = colour;
    apply(n);
}

void SceneLights::setSpecular(int n, const osg::Vec4& colour) {
    if (!valid(n)) return;
    settings_[size_t(n - 1)].specular = colour;
    apply(n);
}

void SceneLights::setConstantAttenuation(int n, float value) {
    if (!valid(n)) return;
    settings_[size_t(n - 1)].constantAttenuation = value;
    apply(n);
}

}  // namespace mirra
