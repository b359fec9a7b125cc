/*
 * Closes the window from the event loop once the descriptor for closing signals becomes readable.
 */
#include "signals.h"

#include "closingsignals.h"

#include <QSocketNotifier>
#include <QWidget>

namespace kevrane::startup {

SignalsCloseTheWindow::SignalsCloseTheWindow()
{
    handleClosingSignals();
}

// Defined here because unique_ptr can delete only a complete QSocketNotifier.
SignalsCloseTheWindow::~SignalsCloseTheWindow() = default;

void SignalsCloseTheWindow::watch(QWidget &window)
{
    const int closeRequests = watchClosingSignals();
    if (closeRequests < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(closeRequests, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this, &window] {
        // The descriptor is not read here, so an enabled notifier could fire again during close().
        notifier_->setEnabled(false);
        window.close();
    });
}

} // namespace kevrane::startup
