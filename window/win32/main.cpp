#include "appinfo.h"
#include "commandlineio.h"
#include "kvform.h"
#include "systemlibrary.h"
#include "utf16.h"

#include <commctrl.h>
#include <cstdlib>
#include <exception>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    namespace commandline = kevrane::commandline;
    // Before anything can load a DLL by name: none comes from the program's folder.
    loadDllsFromTheSystemFolderOnly();

    if (const auto answer = commandline::answer(
            commandline::parse(commandline::programArguments(), commandline::kWin32Dialect),
            commandline::kWin32Dialect)) {
        return commandline::deliver(*answer);
    }

    // The manifest asks for version 6 of the common controls, whose button is drawn in the
    // system's visual style; this makes sure that they are loaded.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    try {
        KVform form(instance);
        form.show(showCommand);
        // The process ends here, with the window and every handle still open: the system takes
        // them with it, at once, as it does when any program ends. Nothing is left to save, and
        // destroying the window first would only delay the end (under Wine without a window
        // manager, by the two seconds that it waits for the window to be withdrawn).
        ExitProcess(static_cast<UINT>(form.exec()));
    } catch (const std::exception &error) {
        MessageBoxW(nullptr, widen(error.what()).c_str(), widen(kevrane::appinfo::kTitle).c_str(),
                    MB_OK | MB_ICONERROR);
        return EXIT_FAILURE;
    }
}
