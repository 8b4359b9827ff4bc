#pragma once
// The body-shape editor: one slider frame per body parameter (`PnlConBody`), the measurement
// panel (`pBmi`) with the fat/thin amount, and the scan-measurement import. The body reshapes
// live while a slider is dragged: BodyShaper keeps the loaded body's base and each parameter's
// per-vertex coefficients, so a change recomputes only what changed, at most once per pass of
// the event loop. Worn garments, the personal head and the hair follow through callbacks.

#include "body/BodyShape.h"
#include "catalog/Records.h"

#include <QFrame>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace mirra {

class FreeFormMesh;

// Body vertices whose mean offset the personal head and the hair follow: the body's own head.
std::vector<int> HeadFollowVertices(const MeshData& body);

// One body-parameter slider: label, slider in tenths of the unit, value label.
class TFraTrk : public QFrame {
    Q_OBJECT
public:
    TFraTrk(const tItemClass& item, int row, QWidget* parent);
    QLabel* Lbl;
    QSlider* Trk;
    QLabel* Lblvalue;
    int row = 0;
    int number = 0;  // 1-based parameter number
    int type = 1;
    double imported = 0;  // value last imported for this slider, 0 until then
    int value() const;
    // Sets the slider without reshaping (signals blocked) and updates the value label.
    void setValueQuietly(int v);
    void showValue();

signals:
    void moved(TFraTrk* frame);
};

class BodyEditor : public QObject {
    Q_OBJECT
public:
    BodyEditor(FreeFormMesh& body, QWidget* panelParent);
    ~BodyEditor() override;

    QWidget* PnlConBody = nullptr;
    QPushButton* bsSave = nullptr;
    QPushButton* bsdef = nullptr;
    QPushButton* bScan = nullptr;
    QWidget* pBmi = nullptr;
    QSpinBox* bHigh = nullptr;    // height, cm
    QSpinBox* bHeight = nullptr;  // weight, kg
    QPushButton* bbodyCon = nullptr;
    QPushButton* bBodyParams = nullptr;  // shows the parameter sliders
    QSlider* tbmi = nullptr;             // fat/thin amount, hidden

    // Parameter rows (male first) and the calibration tables, once at start-up. Tables are named
    // after the female row's items, as the files are.
    void SetParameters(std::vector<TModelClass> rows, std::vector<CalibrationTable> tables,
                       std::vector<ShapeDelta> fatMale, std::vector<ShapeDelta> fatFemale);
    const std::vector<TFraTrk*>& sliders() const { return sliders_; }
    // Places the slider frames (by `place`, or in the panel's own two columns), sizes PnlConBody to
    // them and puts the buttons under them.
    void LayOutSliders(const std::function<QPoint(int index, QSize frame)>& place = {});

    // A body was loaded into the body mesh: its positions become the base, `reference` is the
    // standard body of its sex that garment maps were made on, `neutral` its own parameter values
    // (value<k> of the model), at which the shape amounts are zero.
    void BodyLoaded(int sex, const std::vector<Vec3>& reference, const std::vector<std::pair<int, double>>& neutral);
    // A scanned body is shown: sliders and fat/thin are off until a standard body is loaded.
    void ScanBodyShown();
    bool scanShown() const { return scanShown_; }
    int sex() const { return sex_; }

    // Sets the sliders to the values given (tenths, rounded) and reshapes.
    void SetSliderValues(const std::vector<std::pair<int, double>>& values);
    std::vector<std::pair<int, double>> SliderValues() const;

    void ApplyBodyShape();
    void RestoreBodyDefaults();
    void FatThinChanged();
    void ApplyMeasurements();
    void ToggleMeasurementPanel(QWidget* viewer);
    // The wizard's BMI button: nothing when the height is 0.
    void MeasureInWizard(double heightCm, double weightKg);
    void ImportScanMeasurements();
    // Reshapes now if a change is pending (tests; otherwise it runs from the event loop).
    void flush();

    BodyShaper& shaper() { return shaper_; }
    // The loaded body's own head: the personal head and the hair follow its mean offset.
    const std::vector<int>& headVertices() const { return headVerts_; }

    // Called after every reshape: worn garments follow `followOffsets`; the head moves by the
    // body's own head's offset (body-mesh units).
    std::function<void(const std::vector<Vec3>& followOffsets)> followGarments;
    std::function<void(const Vec3& headOffset)> followHead;
    // Height and weight changed (the current person takes them).
    std::function<void(int heightCm, int weightKg)> measuresChanged;
    // Star mode takes the fat/thin amount for the star body: returns true when it did.
    std::function<bool(float amount)> starFatThin;

private:
    void buildPanels(QWidget* parent);
    void rebuildSliders(int sex);
    void sliderMoved(TFraTrk* frame);
    void recomputeAmounts();
    void schedule();
    const TModelClass* rowFor(int sex) const;
    float neutralOf(size_t i) const;

    FreeFormMesh& body_;
    BodyShaper shaper_;
    std::vector<TModelClass> rows_;
    size_t tableCount_ = 0;  // the tables themselves live on in the shaper's coefficients only
    std::vector<ShapeDelta> fat_[2];
    std::vector<TFraTrk*> sliders_;
    std::vector<float> neutral_;
    std::vector<int> headVerts_;
    int sex_ = 2;
    int slidersSex_ = 0;
    bool scanShown_ = false;
    bool pending_ = false;
};

}  // namespace mirra
