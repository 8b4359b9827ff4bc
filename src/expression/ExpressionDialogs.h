#pragma once
// The editor dialogs: TFEx ("基本表情编辑") composes a basic expression from movement units,
// TFExList ("表情动作编辑器") an expression action from basic expressions with durations, and
// TFLastTime ("修改持续时间") sets the duration of the selected items. OK saves through the
// ExpressionLibrary and closes the dialog only when the change is written; a validation message,
// a "No" or a failed write keep it open with the data unchanged.

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mirra {

class ExpressionLibrary;

// Shows an editor dialog modally (exec); tests replace it to drive the dialog by its handlers.
inline std::function<void(QDialog&)> RunExpressionDialog = [](QDialog& d) { d.exec(); };

// Rows of a list in list order that are selected.
std::vector<QTreeWidgetItem*> SelectedRows(QTreeWidget* list);

class TFEx : public QDialog {
    Q_OBJECT
public:
    explicit TFEx(ExpressionLibrary& library, QWidget* parent = nullptr);

    int Mode = 1;    // 1 = add, 2 = modify
    int Target = 0;  // the basic expression modified

    void FormCreate();
    void FormShow();
    void SpeedButton1Click();
    void N2Click();
    void BitBtn1Click();

    QTreeWidget* LbFap = nullptr;  // the 97 units; column 1 (hidden) holds the unit number
    QToolButton* bRight = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* bsSkinButton1 = nullptr;
    QTreeWidget* LbFac = nullptr;  // the chosen units
    QMenu* PopFac = nullptr;

signals:
    // The basic expression has been written; the trees and captions follow.
    void saved();

private:
    ExpressionLibrary& library_;
};

class TFExList : public QDialog {
    Q_OBJECT
public:
    explicit TFExList(ExpressionLibrary& library, QWidget* parent = nullptr);

    int Mode = 1;
    int Target = 0;

    void FormCreate();
    void FormShow();
    void SpeedButton1Click();
    void N1Click();
    void N2Click();
    void BitBtn1Click();

    QTreeWidget* LbFap = nullptr;  // the basic expressions; column 1 (hidden) holds the number
    QToolButton* bRight = nullptr;
    QToolButton* bsSkinSpeedButton1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QCheckBox* Bcur = nullptr;
    QPushButton* bsSkinButton1 = nullptr;
    QTreeWidget* LbFac = nullptr;  // items: name, hidden number, duration ("0.5秒")
    QMenu* PopFac = nullptr;

signals:
    void saved();

private:
    ExpressionLibrary& library_;
};

class TFLastTime : public QDialog {
    Q_OBJECT
public:
    // Edits the durations of the rows selected in the action dialog's LbFac.
    explicit TFLastTime(TFExList& owner);

    void FormCreate();
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void BitBtn1Click();

    QLineEdit* Edit1 = nullptr;  // the names of the rows
    QLineEdit* Edit2 = nullptr;  // seconds
    QWidget* SpinButton1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

private:
    TFExList& owner_;
};

}  // namespace mirra
