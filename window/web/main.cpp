#include "kvform.h"

// The page's module starts here once the page has loaded it, and exec() waits, suspended,
// between events; the page's end makes it return.
int main()
{
    KVform form;
    form.exec();
    return 0;
}
