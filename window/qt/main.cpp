#include "appinfo.h"
#include "kvform.h"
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
    if (const auto unknown = startup::unknownArgument(argc, argv)) {
        return refuse(unknown->c_str());
    }
    startup::SignalsCloseTheWindow signalsClose;

    startup::preparePlatform();
    const auto application = startup::openApplication(argc, argv);
    if (argc > 1) {
        return refuse(argv[1]); // an option of Qt's that this Qt does not know
    }

    KVform form;
    signalsClose.watch(form);
    form.show();
    return QApplication::exec();
}
