// A DLL that plants itself under the name of one of Windows' own (winmm.dll) beside a program,
// as a download can land beside the program in a Downloads folder. Its one export tells it
// apart from the system's, and when it is loaded it leaves a file beside itself, named as it is
// with ".loaded" added, for a check from outside the process.
#include <cwchar>
#include <windows.h>

extern "C" __declspec(dllexport) int kevrane_planted()
{
    return 1;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH + 8] = {};
        const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            std::wcscat(path, L".loaded");
            HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
            }
        }
    }
    return TRUE;
}
