#pragma once

#include <exception>

#include <QApplication>

// The application object. An exception that escapes an event handler ends that
// handler only: its message is shown in an error box and the program goes on.
// Handlers connected to signals run inside Guard, so that the exception never
// unwinds through the toolkit's own frames; notify catches whatever else escapes.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The error box of an exception; any other thrown object shows an empty message.
    static void ShowException(const std::exception& error);
    static void ShowException();

    template <class Handler>
    static void Guard(Handler&& handler) noexcept
    {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowException(error);
        } catch (...) {
            ShowException();
        }
    }

    // A slot that runs the handler with the signal's arguments inside Guard.
    template <class Handler>
    static auto Guarded(Handler handler)
    {
        // The return type lets the toolkit drop signal arguments the handler does not take.
        return [handler](auto&&... arguments) -> decltype(handler(arguments...), void()) {
            Guard([&] { handler(arguments...); });
        };
    }
};
