#include "displayopening.h"
#include "kvform.h"
#include "screenroom.h"
#include "signals.h"
#include "standardstreams.h"
#include "startup.h"

#include <QApplication>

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

    startup::preparePlatform();
    const auto application = startup::openApplication(argc, argv, commandLine);
    // The application has taken out every option that this Qt and its platform plugin know,
    // whatever their version; what is left is no one's. Only they can tell, and only once the
    // display is open, since the plugin reads its own options when it loads.
    if (const auto status = startup::refuseLeftoverArguments(argc, argv)) {
        return *status;
    }

    KVform form;
    signalsClose.watch(form);
    startup::keepWithinTheScreen(form);
    form.show();
    startup::refuseAWindowThePlatformCannotShow();
    startup::passOnHeldMessages();
    return QApplication::exec();
}
