#include "startup.h"

#include <QByteArray>
#include <QtGlobal>

namespace kevrane::startup {

void preparePlatform()
{
    // The window repaints two small labels twenty times a second. Through X11 shared memory each
    // frame costs a completion event from the server and two more thread wake-ups, which is
    // dearer than sending the few kilobytes down the socket. The user's own setting prevails.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
    }
}

} // namespace kevrane::startup
