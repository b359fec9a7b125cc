#include "appinfo.h"
#include "commandline.h"
#include "kvform.h"

#include <commctrl.h>
#include <cstdlib>
#include <exception>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    namespace commandline = kevrane::commandline;

    const commandline::Parsed parsed = commandline::parse(commandline::programArguments());
    if (parsed.request != commandline::Request::Window) {
        return commandline::answer(parsed);
    }

    // The manifest asks for version 6 of the common controls, whose button is drawn in the
    // system's visual style; this makes sure that they are loaded.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    try {
        KVform form(instance);
        form.show(showCommand);
        return form.exec();
    } catch (const std::exception &error) {
        MessageBoxW(nullptr, widen(error.what()).c_str(), widen(kevrane::appinfo::kTitle).c_str(),
                    MB_OK | MB_ICONERROR);
        return EXIT_FAILURE;
    }
}
