#include "displayopening.h"
#include "kvform.h"
#include "resourcelimits.h"
#include "screenroom.h"
#include "signals.h"
#include "standardstreams.h"
#include "startup.h"
#include "usablefont.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Once the event loop has ended, the window has closed and its handlers have run; nothing is left
// to save, and the window system frees the window as the connection closes with the process. So
// the program leaves without Qt's teardown, which on Wayland can wait for ever for its event
// thread, caught in a read that the window's thread was to share.
[[noreturn]] void leave(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char *argv[])
{
    namespace startup = kevrane::startup;
    // First, so that a signal ends the program with status 0 from as early as it can.
    startup::SignalsCloseTheWindow signalsClose;

    // These answers go to the streams as the caller left them, so that a closed one is reported;
    // everything after must not write into a descriptor that some file now holds.
    const auto commandLine = startup::readCommandLine(argc, argv);
    if (const auto status = startup::answerWithoutADisplay(commandLine)) {
        return *status;
    }
    startup::openClosedStandardStreams();
    // Before the toolkit allocates: short of what it needs, it fails in ways of its own.
    startup::refuseLimitsBelowTheWindowsNeeds(commandLine);

    startup::preparePlatform();
    const auto application = startup::openApplication(argc, argv, commandLine);
    // The application has taken out every option that this Qt and its platform plugin know,
    // whatever their version; what is left is no one's. Only they can tell, and only once the
    // display is open, since the plugin reads its own options when it loads.
    if (const auto status = startup::refuseLeftoverArguments(argc, argv)) {
        return *status;
    }
    startup::refuseAFontThatCannotDrawTheTexts();

    KVform form;
    signalsClose.watch(form);
    startup::keepWithinTheScreen(form);
    form.show();
    startup::refuseAWindowThePlatformCannotShow();
    startup::passOnHeldMessages();
    leave(QApplication::exec());
}
