// A DLL that plants itself under the name of one of Windows' own (winmm.dll) beside the tests,
// as a download can land beside the program in a Downloads folder. Its one export tells it
// apart from the system's.
extern "C" __declspec(dllexport) int kevrane_planted()
{
    return 1;
}
