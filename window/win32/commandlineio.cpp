/*
 * Carries text between the program and its caller: the command line comes in as UTF-16 and leaves
 * as UTF-8 arguments, and an answer goes back out. deliver() fixes the line ends, tellCaller()
 * chooses one destination, and the success it reports decides the exit status.
 */
#include "commandlineio.h"

#include "appinfo.h"
#include "handles.h"
#include "utf16.h"

#include <memory>
#include <shellapi.h>
#include <windows.h>

namespace kevrane::commandline {

namespace {

bool writeTo(HANDLE stream, const std::wstring &text)
{
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode() succeeds only on a console, which takes UTF-16 directly; a pipe or a file
    // fails here and gets UTF-8 bytes. A short write counts as a failure in both.
    if (GetConsoleMode(stream, &mode) != 0) {
        return WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written,
                             nullptr) != 0 &&
               written == text.size();
    }
    const std::string utf8 = narrow(text);
    return WriteFile(stream, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) !=
               0 &&
           written == utf8.size();
}

// Gives `text` to whoever started the program; false when it could not be delivered.
bool tellCaller(const std::wstring &text, bool isError)
{
    const HANDLE stream = GetStdHandle(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE &&
        GetFileType(stream) != FILE_TYPE_UNKNOWN) {
        // A stream that was given is final: if writing to it fails, neither the console nor the
        // message box is tried.
        return writeTo(stream, text);
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        const std::unique_ptr<void, HandleDeleter<CloseHandle>> console(
            CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr));
        if (console.get() != INVALID_HANDLE_VALUE) {
            return writeTo(console.get(), text);
        }
    }
    return MessageBoxW(nullptr, text.c_str(), widen(appinfo::kTitle).c_str(),
                       static_cast<UINT>(MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION))) !=
           0;
}

// Windows ends its lines with a carriage return too.
std::wstring windowsLines(const std::string &text)
{
    std::wstring lines;
    for (const wchar_t c : widen(text)) {
        // "a\nb" becomes "a\r\nb"; a "\r\n" already in the text would get a second '\r'.
        if (c == L'\n') {
            lines += L'\r';
        }
        lines += c;
    }
    return lines;
}

} // namespace

std::vector<std::string> programArguments()
{
    int count = 0;
    const std::unique_ptr<LPWSTR, HandleDeleter<LocalFree>> argv(
        CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program's name; if the split fails, argv is null and the list stays
    // empty.
    for (int i = 1; argv && i < count; ++i) {
        arguments.push_back(narrow(argv.get()[i]));
    }
    return arguments;
}

int deliver(const Answer &answer)
{
    return tellCaller(windowsLines(answer.text), answer.toError) ? answer.status
                                                                 : answer.undeliveredStatus();
}

} // namespace kevrane::commandline
