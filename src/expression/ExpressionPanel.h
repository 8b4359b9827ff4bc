#pragma once
// The expression panel PnlExp ("表情及语言"): six buttons that play expression actions 0…5
// (caption and tooltip are the action's name), the stop button and the button that opens the
// expression editor. The tool-bar button bsExp that shows and hides it is made here too.

#include <QWidget>

#include <array>

class QHBoxLayout;
class QToolButton;

namespace mirra {

class ExpressionPlayers;

class ExpressionPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kActionButtons = 6;
    static inline const char* const kUnsetMessage = "此表情未设置，可以点击表情编辑添加，谢谢！";

    explicit ExpressionPanel(ExpressionPlayers& players, QWidget* parent = nullptr);

    // Takes the captions of bEx0…bEx5 from the current expression actions.
    void refreshCaptions();
    // Plays action k as a click on bEx<k> does; shows the message when there is none.
    void playAction(int index);

    QToolButton* actionButton(int k) const { return bEx_.at(size_t(k)); }
    QToolButton* stopButton() const { return stop_; }
    QToolButton* editButton() const { return edit_; }
    // The second row, for the speech controls the window adds.
    QHBoxLayout* speechRow() const { return speechRow_; }

    // The tool-bar button bsExp ("做表情"): shows or hides the panel; when shown, the panel is
    // laid along the bottom of its parent (the viewer; left 2, width 1239), raised, the speed
    // test runs and opened() is emitted.
    QToolButton* createToggleButton(QWidget* parent);
    // What bsExp does: shows or hides the panel (shown: placed, raised, speed test, opened()).
    void toggle();

signals:
    // Before an action plays (the window switches to the half-body view).
    void actionStarting();
    // The panel has been shown by bsExp.
    void opened();
    void editRequested();

private:
    ExpressionPlayers& players_;
    std::array<QToolButton*, kActionButtons> bEx_{};
    QToolButton* stop_ = nullptr;
    QToolButton* edit_ = nullptr;
    QHBoxLayout* speechRow_ = nullptr;
};

}  // namespace mirra
