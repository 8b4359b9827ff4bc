#pragma once
// The person wizard `Pnlnew`: name and sex, body shape, face, hairstyle, then "完成" writes the
// person into the store. The panel gathers the person in its own THuman and reaches the main
// window only through PersonWizardHost; the hairstyle strip `PnlChHair` is its own too.
//
// Main window wiring:
//   "新建人物"                       -> wizard.bCreatePersonClick()
//   PersonPage::modifyRequested(i)  -> wizard.ModifyPerson(i)
//   HeadEditorHost::continueWizard  -> wizard.b4_2Click()
//   wizard.personsChanged()         -> re-read the persons, refill and show the person list

#include "catalog/Records.h"

#include <QFrame>
#include <QPoint>
#include <QSize>
#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace mirra {

// How the body sliders are laid out in PnlConBody: from the name step or from the body-type grid.
enum class BodySliderLayout { FromName, FromBodyType };

struct PersonWizardHost {
    // The person on show (the main window's CurrentPerson): a new person starts from it; at "完成"
    // its head key and body texture (set by the head editor and the skin panel) are taken.
    std::function<THuman()> currentPerson;
    // LoadPerson(number), 1-based: the stored person becomes the person on show.
    std::function<void(int number)> loadPerson;
    // Shows (with the sliders laid out) or hides PnlConBody; FromName also hides pBmi.
    std::function<void(bool shown, BodySliderLayout layout)> showBodySliders;
    // The body sliders as they hold them: (parameter number, value in tenths), in frame order.
    std::function<std::vector<std::pair<int, double>>()> sliderValues;
    // BodyEditor::MeasureInWizard with the name step's height (cm) and weight (kg).
    std::function<void(double heightCm, double weightKg)> measureInWizard;
    // Height (cm) and weight (kg) of the measurement panel pBmi.
    std::function<std::pair<int, int>()> bodyMeasures;
    // The body-model tiles in tile order (tile index = position; each with its sex and row).
    std::function<std::vector<TModelInstant>()> modelRows;
    // Loads the body of model row `row` (a standard selection takes the tile's values, the tile is
    // clicked). False when it could not.
    std::function<bool(int row)> loadBody;
    // OpenHeadEditor; the host calls b4_2Click when the face is finished or skipped.
    std::function<void()> openHeadEditor;
    std::function<void()> hideHeadEditor;
    // The hairstyle tiles: (tile index, record) in catalog order, all sexes.
    std::function<std::vector<std::pair<int, THair>>()> hairstyles;
    // Clicks hairstyle tile `tileIndex` (the person on show wears it).
    std::function<void(int tileIndex)> wearHair;
    // The full-body camera preset when it is not active.
    std::function<void()> fullBodyView;
    // The progress gauge: 0…100 shows it, -1 hides it.
    std::function<void(int value)> gauge;
    // Shows or hides the person list Vperson (shown at its first page).
    std::function<void(bool shown)> showPersonList;
    // The skin panel PnlChangeSkin is hidden.
    std::function<void()> hideSkinPanel;
};

class PersonWizard : public QObject {
    Q_OBJECT
public:
    // Pnlnew and PnlChHair are children of `parent` (hidden).
    PersonWizard(PersonWizardHost host, QWidget* parent);
    ~PersonWizard() override;

    // Where slider frame i of `frame` size goes in PnlConBody.
    static QPoint SliderFramePosition(int i, QSize frame, BodySliderLayout layout);

    QFrame* Pnlnew = nullptr;
    QLabel* PnlnewCaption = nullptr;
    QToolButton* PnlnewClose = nullptr;
    QTabWidget* PcNew = nullptr;
    QLineEdit* EdtName = nullptr;
    QButtonGroup* cSex = nullptr;  // 0 "女性", 1 "男性"
    QSpinBox* EdtHigh = nullptr;    // height, cm
    QSpinBox* EdtWeight = nullptr;  // weight, kg
    QPushButton* bBMI = nullptr;    // "身材测算"
    QPushButton* b1_2 = nullptr;
    QListWidget* VBody = nullptr;
    QPushButton *b2_1 = nullptr, *b2_2 = nullptr;
    QPushButton *b3_1 = nullptr, *b3_2 = nullptr;
    QPushButton *b4_1 = nullptr, *b4_2 = nullptr;
    QPushButton* bsSkinSpeedButton27 = nullptr;
    QPushButton* bOver = nullptr;
    QCheckBox* cDefault = nullptr;
    QFrame* PnlChHair = nullptr;
    QListWidget* VHair = nullptr;

    // 1 new person, 2 changing a stored one, 0 closed.
    int PersonEditMode = 0;
    int ChosenBodyType = 0;
    // The person being made.
    THuman& person() { return person_; }
    // The stored person being changed (1-based), 0 for a new person.
    int editedNumber() const { return editedNumber_; }

    // Openings.
    void bCreatePersonClick();
    // The person page's "修改" with person `index` (0-based).
    void ModifyPerson(int index);

    // Step handlers.
    void b1_2Click();
    void b2_1Click();
    void b2_2Click();
    void VBodyImageSelect(int index);
    void b3_1Click();
    void b3_2Click();
    void b4_1Click();
    void b4_2Click();
    void VHairImageSelect(int index);
    void bsSkinSpeedButton27Click();
    // False when nothing was written (the changed person is no longer in its place, or the store
    // could not be written; a message says which).
    bool bOverClick();
    void PnlnewResize();
    void bBMIClick();
    // Close button: the wizard is abandoned, nothing is written.
    void closeWizard();

signals:
    // The store changed: the persons are re-read and the list refilled.
    void personsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(QWidget* parent);
    void open(int height);
    void setPanelHeight(int height);
    void showPage(int page);
    void fillBodyTypes();
    int sexChosen() const;
    void copySliderValues();
    void placeHairPanel();
    void finishUi();

    PersonWizardHost host_;
    THuman person_;
    int editedNumber_ = 0;
    QString editedName_;
    bool editedWasDefault_ = false;
};

}  // namespace mirra
