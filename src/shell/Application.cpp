#include "shell/Application.h"

#include <QEvent>
#include <atomic>
#include <cstdio>
#include <exception>

namespace mirra {

namespace {
std::atomic<quint64> dropped{0};
}

namespace {
// Settings that must be made before the application object exists.
int& BeforeApplication(int& argc) {
    // The web pages' engine shares OpenGL resources with the window's views.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return argc;
}
}  // namespace

Application::Application(int& argc, char** argv) : QApplication(BeforeApplication(argc), argv) {
    setApplicationName(QStringLiteral("Lumo网站 3D试衣间"));
    setApplicationDisplayName(QStringLiteral("Lumo网站 3D试衣间"));
    setOrganizationName(QStringLiteral("Mirra"));
    // Videos play through Qt Multimedia's FFmpeg backend: Debian's default GStreamer backend
    // needs plugin packages the program does not otherwise depend on.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportDroppedException(receiver, e.what());
    } catch (...) {
        reportDroppedException(receiver, "unknown exception");
    }
    return false;
}

void Application::reportDroppedException(const QObject* receiver, const char* what) {
    ++dropped;
    QByteArray where = receiver ? receiver->objectName().toUtf8() : QByteArray();
    if (where.isEmpty() && receiver) where = receiver->metaObject()->className();
    std::fprintf(stderr, "mirra: error in event handler of %s: %s\n", where.constData(), what);
    std::fflush(stderr);
}

quint64 Application::droppedExceptions() { return dropped.load(); }

}  // namespace mirra
