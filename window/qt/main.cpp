#include "appinfo.h"
#include "kvform.h"
#include "signals.h"
#include "startup.h"

#include <QApplication>

#include <cstdio>

namespace {

constexpr int kUsageError = 2;

int refuse(const char *argument)
{
    std::fprintf(stderr, "%s: unknown argument '%s'; see '%s --help'\n",
                 kevrane::appinfo::kExecutable, argument, kevrane::appinfo::kExecutable);
    return kUsageError;
}

} // namespace

int main(int argc, char *argv[])
{
    namespace startup = kevrane::startup;

    // --help and --version write to the streams as the caller left them, so that a closed one
    // is reported; everything after must not write into a descriptor that some file now holds.
    if (const auto status = startup::answerInformationRequest(argc, argv)) {
        return *status;
    }
    startup::openClosedStandardStreams();
    startup::SignalsCloseTheWindow signalsClose;

    startup::preparePlatform();
    const auto application = startup::openApplication(argc, argv);
    // The application has taken out every option that this Qt and its platform plugin know,
    // whatever their version; what is left is no one's. Only they can tell, and only once the
    // display is open, since the plugin reads its own options when it loads.
    if (argc > 1) {
        return refuse(argv[1]);
    }

    KVform form;
    signalsClose.watch(form);
    form.show();
    return QApplication::exec();
}
