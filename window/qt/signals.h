#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;
class QWidget;

namespace kevrane::startup {

// The shutdown signals (closingsignals.h) for the Qt window: from construction, the first thing
// main() does, a signal ends the program at once; from watch(), it closes the window as its
// close box does, from the event loop. One per process.
class SignalsCloseTheWindow : public QObject
{
    Q_OBJECT

public:
    SignalsCloseTheWindow();
    ~SignalsCloseTheWindow() override;

    void watch(QWidget &window);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kevrane::startup
