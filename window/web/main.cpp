#include "kvform.h"
#include "webadapters.h"

#include <exception>

// The page's module starts here once the page has loaded it, and exec() waits, suspended,
// between events; the page's end makes it return. What it throws, from the making of the window
// on, is the page's one message: emscripten would hand the page's script a bare number.
int main()
{
    try {
        KVform form;
        form.exec();
    } catch (const std::exception &error) {
        page::fail(error.what());
    } catch (...) {
        page::fail("The calculator stopped: an error of unknown kind.");
    }
    return 0;
}
