/*
 * Builds a slider frame for each body parameter and the editor that turns slider, measurement and
 * scan-file input into a reshaped body mesh. SetParameters stores the parameter rows, calibration
 * tables and fat/thin tables, then builds sliders for sex 2. BodyLoaded rebuilds the sliders for
 * the loaded sex and hands the mesh to shaper_. A slider move recomputes every amount and
 * schedules one flush on a later event-loop turn. The flush copies the shaped positions into the
 * mesh and passes offsets to the optional followHead and followGarments callbacks. While
 * scanShown_ is set, the controls are disabled and no reshape runs.
 */
#include "body/BodyEditor.h"

#include "body/StandardFrame.h"
#include "platform/DialogService.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/SceneObject.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <cmath>

namespace mirra {

namespace {
// Shared by each TFraTrk and by the default grid in LayOutSliders, so changing them moves both.
constexpr int kFrameWidth = 232;
constexpr int kFrameHeight = 44;

// Slider values are tenths; for example, 1755 is shown as FormatReal(175.5).
QString tenths(int v) { return FormatReal(v / 10.0); }
}  // namespace

TFraTrk::TFraTrk(const tItemClass& item, int row_, QWidget* parent) : QFrame(parent), row(row_), number(item.number), type(item.type) {
    setObjectName(UniqueName(QStringLiteral("trk_") + QString::number(item.number - 1), 100000));
    setFixedSize(kFrameWidth, kFrameHeight);
    setFrameShape(QFrame::StyledPanel);
    Lbl = new QLabel(item.name, this);
    Lbl->setObjectName(QStringLiteral("Lbl"));
    Lbl->setGeometry(6, 2, 140, 18);
    Lblvalue = new QLabel(this);
    Lblvalue->setObjectName(QStringLiteral("Lblvalue"));
    Lblvalue->setGeometry(150, 2, kFrameWidth - 156, 18);
    Lblvalue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Trk = new QSlider(Qt::Horizontal, this);
    Trk->setObjectName(QStringLiteral("Trk"));
    Trk->setGeometry(4, 22, kFrameWidth - 8, 18);
    Trk->setRange(int(Round(item.min)), int(Round(item.max)));
    Trk->setValue(int(Round(float(item.defaultValue))));
    // Called before the connect, so the label shows the starting value without emitting moved.
    showValue();
    connect(Trk, &QSlider::valueChanged, this, [this] {
        showValue();
        emit moved(this);
    });
}

int TFraTrk::value() const { return Trk->value(); }

// Callers recompute amounts themselves, since moved is not emitted. The range is widened first
// because QSlider would otherwise clamp; with a range of 0..100, v=120 raises the maximum to 120.
void TFraTrk::setValueQuietly(int v) {
    // A value outside the file's range (a variant body's own value) widens the range.
    if (v < Trk->minimum()) Trk->setMinimum(v);
    if (v > Trk->maximum()) Trk->setMaximum(v);
    // The blocker also stops the label lambda, hence the explicit showValue.
    const QSignalBlocker block(Trk);
    Trk->setValue(v);
    showValue();
}

void TFraTrk::showValue() { Lblvalue->setText(tenths(Trk->value())); }

// Heights are taken in the body frame. With bottom 0 and top 1800, the cut is 1575 and every
// vertex at or above it is returned. An empty mesh gives an empty list.
std::vector<int> HeadFollowVertices(const MeshData& body) {
    // The body's own head, which the personal head covers: the top eighth of the stature.
    const osg::Matrixd toFrame = BodyMeshToBodyFrame();
    double top = -1e300, bottom = 1e300;
    std::vector<double> ys(body.positions.size());
    for (size_t i = 0; i < body.positions.size(); ++i) {
        const Vec3& p = body.positions[i];
        ys[i] = (osg::Vec3d(p.x, p.y, p.z) * toFrame).y();
        top = std::max(top, ys[i]);
        bottom = std::min(bottom, ys[i]);
    }
    std::vector<int> out;
    const double from = top - (top - bottom) / 8;
    for (size_t i = 0; i < ys.size(); ++i)
        if (ys[i] >= from) out.push_back(int(i));
    return out;
}

// Panels exist from construction, so SetParameters and BodyLoaded can place sliders in PnlConBody.
BodyEditor::BodyEditor(FreeFormMesh& body, QWidget* panelParent) : body_(body) { buildPanels(panelParent); }

BodyEditor::~BodyEditor() = default;

void BodyEditor::buildPanels(QWidget* parent) {
    // Hidden until bBodyParams is checked.
    PnlConBody = new QFrame(parent);
    PnlConBody->setObjectName(QStringLiteral("PnlConBody"));
    PnlConBody->setAutoFillBackground(true);
    PnlConBody->hide();
    bsSave = new QPushButton(QStringLiteral("保存调整"), PnlConBody);
    bsSave->setObjectName(QStringLiteral("bsSave"));
    bsdef = new QPushButton(QStringLiteral("恢复默认"), PnlConBody);
    bsdef->setObjectName(QStringLiteral("bsdef"));
    bScan = new QPushButton(QStringLiteral("导入扫描数据"), PnlConBody);
    bScan->setObjectName(QStringLiteral("bScan"));
    connect(bsSave, &QPushButton::clicked, this, [this] { ApplyBodyShape(); });
    connect(bsdef, &QPushButton::clicked, this, [this] { RestoreBodyDefaults(); });
    connect(bScan, &QPushButton::clicked, this, [this] { ImportScanMeasurements(); });

    // Hidden until ToggleMeasurementPanel shows it.
    pBmi = new QFrame(parent);
    pBmi->setObjectName(QStringLiteral("pBmi"));
    pBmi->setAutoFillBackground(true);
    pBmi->setToolTip(QStringLiteral("身材调整"));
    pBmi->hide();
    auto* row = new QHBoxLayout(pBmi);
    row->setContentsMargins(10, 6, 10, 6);
    auto* caption = new QLabel(QStringLiteral("身材调整"), pBmi);
    caption->setStyleSheet(QStringLiteral("font-weight: bold"));
    row->addWidget(caption);
    row->addSpacing(12);
    // A measure: caption, number box, unit.
    auto measure = [&](const QString& name, const QString& caption, int most, int value, const QString& unit) {
        row->addWidget(new QLabel(caption, pBmi));
        auto* box = new QSpinBox(pBmi);
        box->setObjectName(name);
        box->setRange(0, most);
        box->setValue(value);
        row->addWidget(box);
        row->addWidget(new QLabel(unit, pBmi));
        row->addSpacing(12);
        return box;
    };
    bHigh = measure(QStringLiteral("bHigh"), QStringLiteral("身高："), 250, 168, QStringLiteral("CM"));
    bHeight = measure(QStringLiteral("bHeight"), QStringLiteral("体重："), 300, 60, QStringLiteral("Kg"));
    bbodyCon = new QPushButton(QStringLiteral("确定"), pBmi);
    bbodyCon->setObjectName(QStringLiteral("bbodyCon"));
    row->addWidget(bbodyCon);
    bBodyParams = new QPushButton(QStringLiteral("体型微调"), pBmi);
    bBodyParams->setObjectName(QStringLiteral("bBodyParams"));
    bBodyParams->setCheckable(true);
    row->addWidget(bBodyParams);
    row->addStretch(1);
    // Never shown; it is set only from code, and its valueChanged drives FatThinChanged.
    tbmi = new QSlider(Qt::Horizontal, pBmi);
    tbmi->setObjectName(QStringLiteral("tbmi"));
    tbmi->setRange(-40, 80);
    tbmi->setValue(0);
    tbmi->hide();
    connect(bbodyCon, &QPushButton::clicked, this, [this] { ApplyMeasurements(); });
    connect(tbmi, &QSlider::valueChanged, this, [this] { FatThinChanged(); });
    connect(bBodyParams, &QPushButton::toggled, this, [this](bool on) {
        PnlConBody->setVisible(on);
        if (on) PnlConBody->raise();
    });
}

// The number of tables sets the shaper's parameter count, and table p calibrates parameter p.
// Males use fat_[0]; every other sex uses fat_[1].
void BodyEditor::SetParameters(std::vector<TModelClass> rows, std::vector<CalibrationTable> tables,
                               std::vector<ShapeDelta> fatMale, std::vector<ShapeDelta> fatFemale) {
    rows_ = std::move(rows);
    tableCount_ = tables.size();
    fat_[0] = std::move(fatMale);
    fat_[1] = std::move(fatFemale);
    shaper_.setParameterCount(tableCount_);
    for (size_t p = 0; p < tableCount_; ++p) shaper_.setCalibration(p, tables[p]);
    rebuildSliders(2);
}

// Returns the first row of that sex, otherwise the last row; it is null only when there are no
// rows.
const TModelClass* BodyEditor::rowFor(int sex) const {
    for (const TModelClass& r : rows_)
        if (r.sex == sex) return &r;
    return rows_.empty() ? nullptr : &rows_.back();
}

void BodyEditor::rebuildSliders(int sex) {
    // Same sex with sliders present keeps the existing frames and their values.
    if (sex == slidersSex_ && !sliders_.empty()) return;
    for (TFraTrk* f : sliders_) delete f;
    sliders_.clear();
    slidersSex_ = sex;
    const TModelClass* row = rowFor(sex);
    if (!row) return;
    // The row's position in rows_, given to each frame.
    const int rowIndex = int(row - rows_.data());
    for (size_t i = 0; i < row->items.size(); ++i) {
        auto* f = new TFraTrk(row->items[i], rowIndex, PnlConBody);
        f->show();
        connect(f, &TFraTrk::moved, this, &BodyEditor::sliderMoved);
        sliders_.push_back(f);
    }
    LayOutSliders();
    // Defaults stand as neutral values until BodyLoaded supplies the body's own.
    neutral_.assign(sliders_.size(), 0.f);
    for (size_t i = 0; i < sliders_.size(); ++i) neutral_[i] = row->items[i].defaultValue;
}

// Without place, a two-column grid is used; index 3 sits at (1*242+10, 1*54+10) = (252, 64).
void BodyEditor::LayOutSliders(const std::function<QPoint(int index, QSize frame)>& place) {
    int right = 0, bottom = 0;
    for (size_t i = 0; i < sliders_.size(); ++i) {
        TFraTrk* f = sliders_[i];
        const QPoint at = place ? place(int(i), f->size())
                                : QPoint(int(i % 2) * (kFrameWidth + 10) + 10, int(i / 2) * (kFrameHeight + 10) + 10);
        f->move(at);
        right = std::max(right, f->geometry().right() + 1);
        bottom = std::max(bottom, f->geometry().bottom() + 1);
    }
    // The buttons under the frames, the last 5 px from the right edge, 2 px apart.
    const int width = std::max(right + 10, 2 * kFrameWidth + 30);
    const int buttonsTop = bottom + 12;
    PnlConBody->resize(width, buttonsTop + 32);
    bsSave->setGeometry(width - 5 - 90, buttonsTop, 90, 26);
    bsdef->setGeometry(bsSave->x() - 2 - 90, buttonsTop, 90, 26);
    bScan->setGeometry(bsdef->x() - 2 - 110, buttonsTop, 110, 26);
}

float BodyEditor::neutralOf(size_t i) const { return i < neutral_.size() ? neutral_[i] : 0.f; }

void BodyEditor::BodyLoaded(int sex, const std::vector<Vec3>& reference, const std::vector<std::pair<int, double>>& neutral) {
    scanShown_ = false;
    sex_ = sex;
    rebuildSliders(sex);
    shaper_.setBody(body_.data().positions, reference);
    // Sex 1 takes the male fat table; any other value takes the female one.
    const int s = sex == 1 ? 0 : 1;
    shaper_.setFatThinTable(fat_[s]);
    // Found on the unshaped mesh, so head offsets are measured from the loaded shape.
    headVerts_ = HeadFollowVertices(body_.data());
    // The loaded body's own values are where its amounts are zero.
    for (size_t i = 0; i < sliders_.size(); ++i) {
        float v = 0;
        bool given = false;
        for (const auto& [k, value] : neutral)
            if (k == int(i) + 1) {
                v = float(value);
                given = true;
            }
        if (!given) v = rowFor(sex)->items[i].defaultValue;
        neutral_[i] = v;
        // Set quietly so loading schedules no reshape.
        sliders_[i]->setValueQuietly(int(Round(float(v))));
        sliders_[i]->imported = 0;
    }
    {
        const QSignalBlocker block(tbmi);
        tbmi->setValue(0);
    }
    for (TFraTrk* f : sliders_) f->setEnabled(true);
    bsSave->setEnabled(true);
    bsdef->setEnabled(true);
    bScan->setEnabled(true);
    bbodyCon->setEnabled(true);
    // Clearing pending_ makes any flush already queued return without work.
    pending_ = false;
    if (followHead) followHead(Vec3{});
    if (followGarments) followGarments(shaper_.followOffsets());
}

// Clearing pending_ drops a reshape still queued; later slider, save, reset and import handlers
// return early.
void BodyEditor::ScanBodyShown() {
    scanShown_ = true;
    pending_ = false;
    for (TFraTrk* f : sliders_) f->setEnabled(false);
    bsSave->setEnabled(false);
    bsdef->setEnabled(false);
    bScan->setEnabled(false);
    bbodyCon->setEnabled(false);
}

void BodyEditor::sliderMoved(TFraTrk*) {
    if (scanShown_) return;
    recomputeAmounts();
    schedule();
}

void BodyEditor::recomputeAmounts() {
    // Every amount is recomputed: the height slider scales the neutral values of others.
    const float h = sliders_.empty() ? float(1802) : float(sliders_[0]->value());
    for (size_t p = 0; p < sliders_.size() && p < tableCount_; ++p)
        shaper_.setAmount(p, ParameterAmount(int(p), float(sliders_[p]->value()), neutralOf(p), h));
}

// Coalesces moves: any number of calls before the event loop runs lead to one flush.
void BodyEditor::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void BodyEditor::flush() {
    // A direct flush from ApplyBodyShape consumes pending_, so a queued one then does nothing.
    if (!pending_) return;
    pending_ = false;
    // When update reports no change, the mesh and callbacks are left alone.
    if (scanShown_ || !shaper_.update()) return;
    body_.data().positions = shaper_.positions();
    body_.updateVertices();
    if (followHead) followHead(shaper_.meanOffset(headVerts_));
    if (followGarments) followGarments(shaper_.followOffsets());
}

void BodyEditor::SetSliderValues(const std::vector<std::pair<int, double>>& values) {
    // Values are matched to sliders by position, not by their number key.
    for (size_t i = 0; i < values.size() && i < sliders_.size(); ++i) sliders_[i]->setValueQuietly(int(Round(float(values[i].second))));
    // In scan mode the sliders still take the values but the body is not reshaped.
    if (scanShown_) return;
    recomputeAmounts();
    schedule();
}

std::vector<std::pair<int, double>> BodyEditor::SliderValues() const {
    std::vector<std::pair<int, double>> out;
    for (const TFraTrk* f : sliders_) out.emplace_back(f->number, double(f->value()));
    return out;
}

// Runs the flush now instead of waiting for the queued one.
void BodyEditor::ApplyBodyShape() {
    // The body reshapes live; saving applies what may still be pending.
    if (scanShown_) return;
    recomputeAmounts();
    pending_ = true;
    flush();
}

void BodyEditor::RestoreBodyDefaults() {
    if (scanShown_) return;
    // Sliders return to the loaded body's neutral values, and the shaper's shape is reset before
    // the flush.
    for (size_t i = 0; i < sliders_.size(); ++i) sliders_[i]->setValueQuietly(int(Round(float(neutralOf(i)))));
    {
        const QSignalBlocker block(tbmi);
        tbmi->setValue(0);
    }
    shaper_.resetShape();
    pending_ = true;
    flush();
}

void BodyEditor::FatThinChanged() {
    if (measuresChanged) measuresChanged(bHigh->value(), bHeight->value());
    // A true return from starFatThin takes the change over, and the local shaper is not touched.
    if (starFatThin && starFatThin(float(tbmi->value()))) return;
    if (scanShown_) return;
    shaper_.setFatThin(float(tbmi->value()));
    schedule();
}

void BodyEditor::ApplyMeasurements() {
    // Setting the value it already has changes nothing (and reshapes nothing).
    tbmi->setValue(BmiSliderValue(bHigh->value(), bHeight->value()));
}

void BodyEditor::MeasureInWizard(double heightCm, double weightKg) {
    const auto v = WizardBmiSliderValue(heightCm, weightKg);
    // No value means the wizard's measures are left unused.
    if (!v) return;
    tbmi->setValue(*v);
}

void BodyEditor::ToggleMeasurementPanel(QWidget* viewer) {
    // The uncheck is blocked because its handler would only hide PnlConBody again.
    if (pBmi->isVisible()) {
        pBmi->hide();
        PnlConBody->hide();
        const QSignalBlocker block(bBodyParams);
        bBodyParams->setChecked(false);
        return;
    }
    const bool male = sex_ == 1;
    {
        // Males start at 175 cm and 72 kg, others at 168 and 60, without signals.
        const QSignalBlocker b1(bHigh), b2(bHeight);
        bHigh->setValue(male ? 175 : 168);
        bHeight->setValue(male ? 72 : 60);
    }
    // Capped at 1239 and kept 4 px narrower than the viewer.
    const int width = viewer ? std::min(1239, viewer->width() - 4) : 1239;
    pBmi->setGeometry(2, 0, width, 44);
    if (viewer) pBmi->move(viewer->x() + 2, viewer->y() + viewer->height() - pBmi->height());
    // PnlConBody sits 4 px above pBmi but no higher than the viewer's top.
    if (viewer) PnlConBody->move(viewer->x() + 2, std::max(viewer->y(), pBmi->y() - PnlConBody->height() - 4));
    pBmi->show();
    pBmi->raise();
}

void BodyEditor::ImportScanMeasurements() {
    if (scanShown_) return;
    const QString folder = ResolvePath(QStringLiteral("body\\"));
    const QString file = DialogService::instance().openFile(QStringLiteral("导入扫描数据"), folder, QStringLiteral("*.txt"));
    // A cancelled dialog or a vanished file returns silently.
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        DialogService::instance().message(QStringLiteral("提示"), QStringLiteral("无法读取文件：") + file + QStringLiteral("\n") + f.errorString(),
                                          MessageIcon::Warning);
        return;
    }
    const ScanParseResult parsed = ParseScanMeasurements(f.readAll());
    if (!parsed.error.isEmpty()) {
        DialogService::instance().message(QStringLiteral("提示"), file + QStringLiteral("\n") + parsed.error, MessageIcon::Warning);
        return;
    }
    const TModelClass* row = rowFor(sex_);
    if (!row) return;
    // Names are matched against the current sex's row and the last match wins. Names without a
    // slider are skipped.
    for (const ScanMeasure& m : parsed.measures) {
        int index = -1;
        for (size_t i = 0; i < row->items.size(); ++i)
            if (row->items[i].name == m.name) index = int(i);
        if (index < 0 || size_t(index) >= sliders_.size()) continue;  // unknown names are skipped
        const double w = ImportedTenths(m.value);
        // The slider holds the rounded tenths, while the label and imported keep the unrounded
        // value divided by ten.
        sliders_[size_t(index)]->setValueQuietly(int(Round(float(w))));
        sliders_[size_t(index)]->Lblvalue->setText(FormatReal(w / 10));
        sliders_[size_t(index)]->imported = w / 10;
    }
    // Reshapes immediately, as ApplyBodyShape does.
    recomputeAmounts();
    pending_ = true;
    flush();
}

}  // namespace mirra
