/*
 * Keeps the process-wide dialog service in function-local statics and provides its two
 * implementations: WidgetDialogService shows modal Qt dialogs parented to the window given to
 * setParentWindow, while RecordingDialogService answers from queues a test fills and logs every
 * caption and text in `shown`. Callers go through DialogService::instance() each time, so an
 * installed service takes effect from the next dialog on.
 */
#include "platform/DialogService.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace mirra {

namespace {
// Starts with a widget service, and install turns null into a widget service, so the slot never
// holds null.
std::unique_ptr<DialogService>& slot() {
    static std::unique_ptr<DialogService> service = std::make_unique<WidgetDialogService>();
    return service;
}
QPointer<QWidget>& parentSlot() {
    // The QPointer becomes null when the parent window is destroyed, so dialogs then open without
    // a parent instead of with a dangling one.
    static QPointer<QWidget> parent;
    return parent;
}
}  // namespace

DialogService& DialogService::instance() { return *slot(); }

std::unique_ptr<DialogService> DialogService::install(std::unique_ptr<DialogService> service) {
    if (!service) service = std::make_unique<WidgetDialogService>();
    // The swap hands the old service back to the caller; dropping the returned pointer destroys
    // it.
    std::swap(service, slot());
    return service;
}

void DialogService::setParentWindow(QWidget* parent) { parentSlot() = parent; }
QWidget* DialogService::parentWindow() { return parentSlot().data(); }

void WidgetDialogService::message(const QString& caption, const QString& text, MessageIcon icon) {
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
        case MessageIcon::Information: qicon = QMessageBox::Information; break;
        case MessageIcon::Warning: qicon = QMessageBox::Warning; break;
        case MessageIcon::Question: qicon = QMessageBox::Question; break;
        case MessageIcon::Error: qicon = QMessageBox::Critical; break;
        case MessageIcon::None: break;
    }
    QMessageBox box(qicon, caption, text, QMessageBox::Ok, parentWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

bool WidgetDialogService::ask(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parentWindow());
    box.setObjectName(QStringLiteral("QuestionBox"));
    // No is the default button, so pressing Enter declines.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString WidgetDialogService::openFile(const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parentWindow(), caption, folder, filter);
}

QString WidgetDialogService::saveFile(const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getSaveFileName(parentWindow(), caption, folder, filter);
}

QColor WidgetDialogService::chooseColor(const QString& caption, const QColor& initial) {
    return QColorDialog::getColor(initial, parentWindow(), caption);
}

void RecordingDialogService::message(const QString& caption, const QString& text, MessageIcon icon) {
    shown.push_back({caption, text, icon, false, false});
}

bool RecordingDialogService::ask(const QString& caption, const QString& text) {
    // An empty queue answers No; each queued answer is used once.
    const bool answer = !answers.empty() && answers.front();
    if (!answers.empty()) answers.pop_front();
    shown.push_back({caption, text, MessageIcon::Question, true, answer});
    return answer;
}

RecordingDialogService* RecordingDialogService::installFresh() {
    auto service = std::make_unique<RecordingDialogService>();
    RecordingDialogService* raw = service.get();
    // The service that was installed before is returned by install and dropped here, so it is
    // destroyed; the raw pointer stays valid until another service is installed.
    DialogService::install(std::move(service));
    return raw;
}

QString RecordingDialogService::openFile(const QString& caption, const QString&, const QString&) {
    QString pick;
    if (!files.empty()) {
        pick = files.front();
        files.pop_front();
    }
    // File choices are logged with the picked path as their text, empty for a cancel.
    shown.push_back({caption, pick, MessageIcon::None, false, false});
    return pick;
}

QString RecordingDialogService::saveFile(const QString& caption, const QString& folder, const QString& filter) {
    // Save dialogs take their picks from the same queue as openFile.
    return openFile(caption, folder, filter);
}

QColor RecordingDialogService::chooseColor(const QString& caption, const QColor&) {
    QColor pick;
    if (!colors.empty()) {
        pick = colors.front();
        colors.pop_front();
    }
    // Colour picks are logged by their "#rrggbb" name, empty for a cancel.
    shown.push_back({caption, pick.isValid() ? pick.name() : QString(), MessageIcon::None, false, false});
    return pick;
}

}  // namespace mirra
