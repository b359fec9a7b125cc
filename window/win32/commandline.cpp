/*
 * Decides from the command line whether the program opens its window or only answers, and delivers
 * that answer. programArguments() splits the command line, parse() turns the list into one
 * request, and answer() builds the text and gives the exit status. Texts are built in UTF-16 with
 * CRLF line ends and go through tellCaller(), which picks a single destination for them.
 */
#include "commandline.h"

#include "appinfo.h"
#include "win32adapters.h"

#include <cstdlib>
#include <memory>
#include <shellapi.h>
#include <windows.h>

namespace kevrane::commandline {

namespace {

// Differs from EXIT_FAILURE (1 on Windows), so a script can tell a refused argument from an answer
// that could not be delivered.
constexpr int kUsageError = 2;

std::wstring helpText()
{
    const std::wstring executable = widen(appinfo::kExecutable);
    return L"Usage: " + executable + L" [--help | --version]\r\n" + L"Opens the window \"" +
           widen(appinfo::kTitle) +
           L"\".\r\n"
           L"Its button starts a run that shows, twenty generations a second, the count N\r\n"
           L"and the reduction percentage; closing the window ends the program.\r\n"
           L"\r\n"
           L"  --help, /?  show this text and exit\r\n"
           L"  --version   show the version and exit\r\n";
}

bool writeTo(HANDLE stream, const std::wstring &text)
{
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds only on a console, which takes UTF-16 directly whatever its code
    // page; a pipe or a file fails here and gets UTF-8 bytes instead.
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
        // The first destination found is final: a failed write is reported, not tried again on the
        // console.
        return writeTo(stream, text);
    }
    // Fails when the parent has no console, as when started from Explorer; the message box is then
    // what remains.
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

} // namespace

Parsed parse(const std::vector<std::wstring> &arguments)
{
    // A known option wins wherever it stands, and the first of several decides: "foo --help" gives
    // Help, not Unknown.
    for (const std::wstring &argument : arguments) {
        if (argument == L"--version") {
            return {Request::Version, {}};
        }
        if (argument == L"--help" || argument == L"/?") {
            return {Request::Help, {}};
        }
    }
    if (!arguments.empty()) {
        return {Request::Unknown, arguments.front()};
    }
    return {Request::Window, {}};
}

std::vector<std::wstring> programArguments()
{
    int count = 0;
    // CommandLineToArgvW puts the array and its strings in one block that LocalFree releases, so
    // the strings are copied into the vector before argv goes.
    const std::unique_ptr<LPWSTR, HandleDeleter<LocalFree>> argv(
        CommandLineToArgvW(GetCommandLineW(), &count));
    if (!argv) {
        return {};
    }
    return {argv.get() + (count > 0 ? 1 : 0), argv.get() + count};
}

int answer(const Parsed &parsed)
{
    switch (parsed.request) {
    case Request::Version:
        return tellCaller(widen(appinfo::kTitle) + L" " + widen(appinfo::kVersion) + L"\r\n", false)
                   ? EXIT_SUCCESS
                   : EXIT_FAILURE;
    case Request::Help:
        return tellCaller(helpText(), false) ? EXIT_SUCCESS : EXIT_FAILURE;
    case Request::Unknown:
        // The delivery's result is dropped because the status is kUsageError either way.
        tellCaller(widen(appinfo::kExecutable) + L": unknown argument '" + parsed.unknown +
                       L"'; see '" + widen(appinfo::kExecutable) + L" --help'\r\n",
                   true);
        return kUsageError;
    case Request::Window:
        break;
    }
    return EXIT_SUCCESS;
}

} // namespace kevrane::commandline
