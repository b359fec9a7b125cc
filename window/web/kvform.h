#pragma once

#include "kevrane/engine.h"
#include "webadapters.h"

#include <string>

// The calculator window as a page: the program's only one. The page's script queues what the
// user and the browser do, and the module takes it from the queue only inside a pump's wait
// (webadapters.h): a press there runs cmdKV_Click, which runs the engine on the module's one
// stack, so that a press during a run's pause starts a nested run inside that pause; the
// page's end reaches Form_Unload, which ends every run at once. The controls are the
// page's elements of the same ids, which the generated page holds with their design-time
// texts; the module places them by the shared table, fitted to the browser's font.
class KVform
{
public:
    KVform();
    ~KVform();
    KVform(const KVform &) = delete;
    KVform &operator=(const KVform &) = delete;

    // Waits for events and dispatches them until the program ends.
    void exec();

private:
    void dispatch(PageEvent event);
    void placeControls();
    void cmdKV_Click();
    void Form_Unload(int &Cancel);
    void Form_Terminate();

    std::string decimalSeparator_;
    PageClock clock_;
    PagePump pump_;
    ElementDisplay countDisplay_;
    ElementDisplay percentageDisplay_;
    kevrane::Engine engine_;
};
