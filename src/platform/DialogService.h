#pragma once
// Every message box, question, file chooser and progress gauge goes through here, so a test can
// answer questions, pick files and read back every text that was shown.

#include <QColor>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

class QWidget;

namespace mirra {

enum class MessageIcon { None, Information, Warning, Question, Error };

struct ShownMessage {
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::None;
    bool question = false;
    bool answer = false;  // for questions: true = Yes
};

class DialogService {
public:
    virtual ~DialogService() = default;

    virtual void message(const QString& caption, const QString& text, MessageIcon icon) = 0;
    // Yes/No with the question icon; true only for Yes.
    virtual bool ask(const QString& caption, const QString& text) = 0;
    // Empty string when cancelled.
    virtual QString openFile(const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QString saveFile(const QString& caption, const QString& folder, const QString& filter) = 0;
    // A colour chooser starting at `initial`; an invalid colour when cancelled.
    virtual QColor chooseColor(const QString& caption, const QColor& initial) = 0;

    // The installed service (a widget-based one by default).
    static DialogService& instance();
    // Installs a service; returns the previous one. Passing null restores the widget-based one.
    static std::unique_ptr<DialogService> install(std::unique_ptr<DialogService> service);
    // Parent window for widget dialogs.
    static void setParentWindow(QWidget* parent);
    static QWidget* parentWindow();
};

// Shows real Qt dialogs.
class WidgetDialogService : public DialogService {
public:
    void message(const QString& caption, const QString& text, MessageIcon icon) override;
    bool ask(const QString& caption, const QString& text) override;
    QString openFile(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& folder, const QString& filter) override;
    QColor chooseColor(const QString& caption, const QColor& initial) override;
};

// Answers from queues and records everything shown; for tests and automation.
class RecordingDialogService : public DialogService {
public:
    void message(const QString& caption, const QString& text, MessageIcon icon) override;
    bool ask(const QString& caption, const QString& text) override;
    QString openFile(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& folder, const QString& filter) override;
    QColor chooseColor(const QString& caption, const QColor& initial) override;

    // Installs a new recording service and gives it (it lives until another is installed).
    static RecordingDialogService* installFresh();

    std::deque<bool> answers;      // next answers to ask(); No when empty
    std::deque<QString> files;     // next picks of openFile/saveFile; cancel when empty
    std::deque<QColor> colors;     // next picks of chooseColor; cancel when empty
    std::vector<ShownMessage> shown;
};

}  // namespace mirra
