// The web pages module: Qt WebEngine views behind the program's WebPage interface.

#include "platform/WebPage.h"

#include <QWebEngineView>
#include <unistd.h>

namespace {

class EngineView : public QWebEngineView, public mirra::WebPage {
public:
    explicit EngineView(QWidget* parent) : QWebEngineView(parent) {
        connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
            if (WebPage::loadFinished) WebPage::loadFinished(QWebEngineView::url(), ok);
        });
    }
    QWidget* widget() override { return this; }
    void load(const QUrl& url) override { QWebEngineView::load(url); }
    QUrl url() const override { return QWebEngineView::url(); }
};

}  // namespace

extern "C" Q_DECL_EXPORT mirra::WebPage* mirra_create_web_page(QWidget* parent) {
    // The engine's sandbox cannot run as root; it stays on for everyone else.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return new EngineView(parent);
}
