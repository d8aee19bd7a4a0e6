#pragma once

#include <exception>

#include <QApplication>

// The application object. An exception that escapes an event handler ends that
// handler only: its message is shown in an error box and the program goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The error box of an exception; any other thrown object shows an empty message.
    static void ShowException(const std::exception& error);
    static void ShowException();
};
