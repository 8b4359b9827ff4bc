#pragma once

#include <QApplication>

namespace mirra {

// The application object. Exceptions that leave an event handler end here: they are written
// to stderr with their context and otherwise dropped; the program keeps the state the handler
// had reached.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Called for every dropped exception; the default writes to stderr.
    static void reportDroppedException(const QObject* receiver, const char* what);
    static quint64 droppedExceptions();
};

}  // namespace mirra
