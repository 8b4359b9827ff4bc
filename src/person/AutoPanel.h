#pragma once
// The panel `PnlAuto` ("自动生成人物") that shows a person made from a command-port message and
// lets the operator correct name, sex, body type, body parameters and head before saving; beside
// it the panel `bTest` ("测试信息") with the message text and what was wrong with it in `balbl`.
//
// A message replaces the person shown at once unless the operator is working on it (has changed a
// control, or the body or head editor is open): then it waits in a queue and is taken, in order,
// once the person is saved or the operator discards it.

#include "person/AutoPerson.h"

#include <QFrame>
#include <deque>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mirra {

class AutoPanel : public QFrame {
    Q_OBJECT
public:
    // `bTest` is made as a sibling in the same parent.
    explicit AutoPanel(QWidget* parent);

    // Shows the message (or queues it while the operator works on the current person).
    void MessageReceived(const PortMessage& message);
    // A message the port could not take: shown in `bTest`.
    void showRefused(const QString& reason);

    // Builds the person from the current message and sex/body choice; emits personBuilt.
    void BuildAutoPerson();

    // The body or head editor opened for this person (true) or closed (false).
    void setEditing(bool editing);
    bool busy() const { return touched_ || editing_; }
    int queued() const { return int(queue_.size()); }

    // Saves with the sliders' positions (k, tenths) as the operator left them, the hair worn and
    // the head key. On success the panels hide and the next queued message is taken; on a name
    // problem `baName` takes the focus. The caller shows result.message.
    AutoSaveResult save(const std::vector<std::pair<int, double>>& sliders, const QString& hairKey, const QString& headKey);
    // Drops the current person; the next queued message is taken.
    void discard();

    // Places `PnlAuto` 5 pixels from the parent's right and top edge, `bTest` left of it.
    void place();

    const tSocketInfo& info() const { return info_; }
    const THuman& person() const { return person_; }
    bool pictureUsable() const { return pictureOk_; }
    QStringList measureNames() const { return measureNames_; }

    QFrame* bTest = nullptr;
    QLabel* balbl = nullptr;
    QLineEdit* baName = nullptr;
    QComboBox* baSex = nullptr;
    QComboBox* baBody = nullptr;
    QLabel* Imghead = nullptr;
    QPushButton* baParam = nullptr;
    QPushButton* baHead = nullptr;
    QPushButton* baSave = nullptr;

signals:
    // A person was built: load its model row and set the sliders to its measures.
    void personBuilt(const mirra::THuman& person);
    // "体型微调": open the body editor on the person's sliders.
    void paramRequested();
    // "头像微调": open the head editor on the message's picture.
    void headRequested(const QString& picture);
    // "保存": the caller gathers the sliders, hair and head and calls save().
    void saveRequested();

private:
    void apply(const PortMessage& message);
    void takeNext();
    void showText(const QString& text, const QStringList& problems);

    tSocketInfo info_;
    THuman person_;
    QStringList measureNames_;
    std::deque<PortMessage> queue_;
    QString text_;
    QStringList problems_;
    bool pictureOk_ = false;
    bool touched_ = false;
    bool editing_ = false;
    bool applying_ = false;
};

// Whether `path` names a readable picture of sane size (at most 64 MB, 16384 pixels a side);
// the reason in `why` when not.
bool HeadPictureUsable(const QString& path, QString* why = nullptr);

}  // namespace mirra
