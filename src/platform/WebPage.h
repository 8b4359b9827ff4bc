#pragma once
// Web pages inside the window. The browser engine (Qt WebEngine) is large: it lives in the module
// "mirra-webpages.so", loaded when the first page is made, so a program that shows no page never
// loads it. The interface is plain C++ so the module needs nothing of the program's own code.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace mirra {

class WebPage {
public:
    virtual ~WebPage() = default;
    // The view; owned by the parent given to CreateWebPage.
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual QUrl url() const = 0;
    // A page finished loading: its address and whether it loaded.
    std::function<void(const QUrl& url, bool ok)> loadFinished;
};

// A page view under `parent`, or null with the reason when the module cannot be loaded. The
// page object is deleted with its widget.
WebPage* CreateWebPage(QWidget* parent, QString* why = nullptr);

// The module's file: beside the program, in ../lib/mirra as installed, or in the build's program
// folder named by MIRRA_PROGRAM_DIR.
QString WebPagesModulePath();

}  // namespace mirra

// The module's entry point.
extern "C" {
using MirraCreateWebPage = mirra::WebPage* (*)(QWidget* parent);
}
