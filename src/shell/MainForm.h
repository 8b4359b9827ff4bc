#pragma once

#include <QMainWindow>

namespace mirra {

class SceneView;

// The main window `main_form`.
class Tmain_form : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmain_form(QWidget* parent = nullptr);
    ~Tmain_form() override;

    SceneView* viewer() const { return viewer_body; }

    // Saves a picture of the window once the first frame is drawn (automation; see main.cpp).
    void screenshotWhenReady(const QString& path, bool quitAfter);

signals:
    void startupFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool FormCloseQuery();
    void buildStage();

    SceneView* viewer_body = nullptr;
};

}  // namespace mirra
