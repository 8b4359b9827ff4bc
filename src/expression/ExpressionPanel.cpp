/*
 * Builds the panel's two rows and wires the buttons: each action button plays its action, the stop
 * button goes to the players, and the edit button emits editRequested. The action buttons stay
 * disabled while ExpressionPlayers reports a running action. Captions are taken from ExList by
 * position, so refreshCaptions has to be called after the list changes. toggle places the panel
 * over the bottom of its parent each time it is shown.
 */
#include "expression/ExpressionPanel.h"

#include "expression/ExpressionPlayer.h"
#include "platform/DialogService.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <QToolButton>

namespace mirra {

ExpressionPanel::ExpressionPanel(ExpressionPlayers& players, QWidget* parent) : QWidget(parent), players_(players) {
    setObjectName(QStringLiteral("PnlExp"));
    setWindowTitle(QStringLiteral("表情及语言"));
    // Two rows: the actions with stop and edit, and below them what the window adds (speech).
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(8, 6, 8, 6);
    rows->setSpacing(6);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    speechRow_ = new QHBoxLayout;
    rows->addLayout(speechRow_);
    // toggle uses this fixed height to set the panel's top at the parent's height minus 84.
    setFixedHeight(84);
    for (int k = 0; k < kActionButtons; ++k) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("bEx%1").arg(k));
        // The Tag property counts from 1, while the button plays action k counted from 0.
        b->setProperty("Tag", k + 1);
        connect(b, &QToolButton::clicked, this, [this, k] { playAction(k); });
        row->addWidget(b);
        bEx_[size_t(k)] = b;
    }
    stop_ = new QToolButton(this);
    stop_->setObjectName(QStringLiteral("bsSkinSpeedButton94"));
    stop_->setText(QStringLiteral("停止表情"));
    stop_->setToolTip(QStringLiteral("暂停"));
    connect(stop_, &QToolButton::clicked, this, [this] { players_.StopAction(); });
    row->addWidget(stop_);
    edit_ = new QToolButton(this);
    edit_->setObjectName(QStringLiteral("bEdit"));
    edit_->setText(QStringLiteral("编辑表情"));
    connect(edit_, &QToolButton::clicked, this, &ExpressionPanel::editRequested);
    row->addWidget(edit_);
    row->addStretch(1);
    connect(&players_, &ExpressionPlayers::actionRunning, this, [this](bool running) {
        // All six buttons are off while a non-preview run lasts; stop and edit stay usable.
        for (QToolButton* b : bEx_) b->setEnabled(!running);
    });
    refreshCaptions();
}

void ExpressionPanel::refreshCaptions() {
    const auto& actions = players_.model().ExList;
    for (int k = 0; k < kActionButtons; ++k) {
        // Buttons past the end of ExList get an empty caption and tooltip; clicking one shows
        // kUnsetMessage.
        const QString name = size_t(k) < actions.size() ? actions[size_t(k)].name : QString();
        bEx_[size_t(k)]->setText(name);
        bEx_[size_t(k)]->setToolTip(name);
    }
}

void ExpressionPanel::playAction(int index) {
    if (index < 0 || size_t(index) >= players_.model().ExList.size()) {
        DialogService::instance().message(QString(), QString::fromUtf8(kUnsetMessage), MessageIcon::Information);
        return;
    }
    // Emitted before the players start, so the window can switch views first.
    emit actionStarting();
    players_.PlayAction(index);
}

QToolButton* ExpressionPanel::createToggleButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("bsExp"));
    b->setText(QStringLiteral("做表情"));
    connect(b, &QToolButton::clicked, this, &ExpressionPanel::toggle);
    return b;
}

void ExpressionPanel::toggle() {
    setVisible(!isVisible());
    // When shown, the width is the parent's width less 4, clamped to 200…1239: 800 gives 796, 1500
    // gives 1239, and 150 gives 200.
    if (!isVisible()) return;
    // Along the bottom of the viewer, 1239 wide where the viewer is that wide.
    if (QWidget* viewer = parentWidget())
        setGeometry(2, viewer->height() - height(), std::min(1239, std::max(200, viewer->width() - 4)), height());
    raise();
    // Each show resets StepTime to -1 and measures it again.
    players_.RunSpeedTest();
    emit opened();
}

}  // namespace mirra
