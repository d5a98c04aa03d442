#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <vector>

#include "host/application.h"
#include "host/console.h"
#include "host/file_system.h"
#include "host/folder_answer.h"
#include "host/key_wait.h"
#include "host/system_driver.h"
#include "image/wide_path.h"

namespace pngbleed {

namespace {

// End of input counts as a press of Enter, so a key wait never hangs on an
// input that has run dry.
constexpr int kEndOfInputKey = 13;

HANDLE StandardInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }

bool InputIsConsole() {
    DWORD mode = 0;
    return ::GetConsoleMode(StandardInput(), &mode) != 0;
}

// The path as the user reads it: without the \\?\ prefix of the W calls.
std::wstring PlainPath(const std::string& path) {
    std::wstring wide = WidePath(path);
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + wide.substr(8);
    if (wide.rfind(L"\\\\?\\", 0) == 0) return wide.substr(4);
    return wide;
}

std::wstring Variable(const wchar_t* name) {
    const DWORD length = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) return L"";
    std::wstring value(length, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), length));
    return value;
}

// What "~" stands for in an answer: HOME where a Unix-like shell set it,
// else the user's profile folder.
std::wstring HomeFolder() {
    const std::wstring home = Variable(L"HOME");
    return home.empty() ? Variable(L"USERPROFILE") : home;
}

// One line from standard input, nothing once the input has ended. A console
// gives UTF-16 text; a file or pipe gives UTF-8 bytes.
std::optional<std::string> ReadInputLine() {
    std::wstring wide;
    std::string bytes;
    const bool console = InputIsConsole();
    for (;;) {
        DWORD got = 0;
        wchar_t w = 0;
        char c = 0;
        const bool read = console ? ::ReadConsoleW(StandardInput(), &w, 1, &got, nullptr)
                                  : ::ReadFile(StandardInput(), &c, 1, &got, nullptr);
        if (!read || got == 0) {
            if (wide.empty() && bytes.empty()) return std::nullopt;
            break;
        }
        if (console ? w == L'\n' : c == '\n') break;
        if (console)
            wide.push_back(w);
        else
            bytes.push_back(c);
    }
    std::string line = console ? Utf8Text(wide) : bytes;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Notes the keyboard focus and gives it back when the dialog is gone.
class TFocusKeeper {
public:
    TFocusKeeper() : _focus(::GetFocus()) {}
    ~TFocusKeeper() {
        if (_focus) ::SetFocus(_focus);
    }
    TFocusKeeper(const TFocusKeeper&) = delete;
    TFocusKeeper& operator=(const TFocusKeeper&) = delete;

private:
    HWND _focus;
};

// The new dialog style needs COM on the calling thread, single-threaded.
class TComApartment {
public:
    TComApartment() : _initialised(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~TComApartment() {
        if (_initialised) ::CoUninitialize();
    }
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

private:
    bool _initialised;
};

struct TBrowseState {
    std::wstring initialFolder;
    bool opened = false;
};

int CALLBACK OnBrowseEvent(HWND dialog, UINT message, LPARAM parameter, LPARAM data) {
    auto* state = reinterpret_cast<TBrowseState*>(data);
    if (message == BFFM_INITIALIZED) {
        state->opened = true;
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(state->initialFolder.c_str()));
    } else if (message == BFFM_SELCHANGED) {
        std::vector<wchar_t> path(32768);
        if (::SHGetPathFromIDListEx(reinterpret_cast<PCIDLIST_ABSOLUTE>(parameter), path.data(),
                                    static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
            ::SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path.data()));
    }
    return 0;
}

class TWin32SystemDriver : public TSystemDriver {
public:
    std::string RequestDir(const std::string& prompt, const std::string& initialFolder) override {
        if (auto answer = RequestDirGraphically(prompt, initialFolder)) return *answer;
        return RequestDirOnConsole(prompt);
    }

    void Notify(const std::string& text, int serious) override {
        TFocusKeeper focus;
        const UINT style = MB_OK | (serious ? MB_ICONWARNING : MB_ICONINFORMATION) | MB_TOPMOST;
        // 0, or -1 under Wine, when no box could be made.
        if (::MessageBoxW(::GetActiveWindow(), WideText(text).c_str(), WideText(ApplicationTitle()).c_str(), style) > 0)
            return;
        // No desktop to show a box on (a service, a remote shell): the text goes to standard error.
        WriteToDescriptor(2, ApplicationTitle() + ": " + (serious ? "warning" : "information") + ": " + text + "\n");
    }

    void Poll() override {
        if (!InputIsConsole()) return;
        DWORD pending = 0;
        while (::GetNumberOfConsoleInputEvents(StandardInput(), &pending) && pending > 0) {
            INPUT_RECORD records[64];
            DWORD got = 0;
            if (!::ReadConsoleInputW(StandardInput(), records, 64, &got) || got == 0) return;
            for (DWORD i = 0; i < got; ++i) {
                if (records[i].EventType != KEY_EVENT) continue;
                const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
                const int code = key.wVirtualKeyCode & 0xFF;
                if (code == 0) continue;
                KeyState().down[code] = key.bKeyDown != 0;
                if (key.bKeyDown) ++KeyState().presses[code];
            }
        }
    }

    void Wait() override {
        if (InputIsConsole()) {
            ::WaitForSingleObject(StandardInput(), INFINITE);
            Poll();
            return;
        }
        // Redirected input: one byte is one key press, its end a press of Enter.
        unsigned char c = 0;
        DWORD got = 0;
        const bool read = ::ReadFile(StandardInput(), &c, 1, &got, nullptr) && got == 1;
        const int code = read ? (c == 0 ? 255 : c) : kEndOfInputKey;
        KeyState().down[code] = false;
        ++KeyState().presses[code];
    }

    // Console key events arrive whatever the console's mode, so nothing is held.
    std::unique_ptr<TKeyCapture> CaptureKeys() override { return std::make_unique<TKeyCapture>(); }

private:
    // Nothing when the dialog could not be shown at all (no desktop).
    static std::optional<std::string> RequestDirGraphically(const std::string& prompt,
                                                            const std::string& initialFolder) {
        TComApartment com;
        TFocusKeeper focus;
        TBrowseState state{PlainPath(initialFolder.empty() ? CurrentFolder() : initialFolder)};
        const std::wstring title = WideText(prompt);
        BROWSEINFOW browse{};
        browse.hwndOwner = nullptr;
        browse.pidlRoot = nullptr;  // the top of the name space
        browse.lpszTitle = title.c_str();
        browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        browse.lpfn = OnBrowseEvent;
        browse.lParam = reinterpret_cast<LPARAM>(&state);
        PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse);
        if (!chosen) {
            if (!state.opened) return std::nullopt;
            return std::string();
        }
        std::vector<wchar_t> path(32768);
        const bool named = ::SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
        ::CoTaskMemFree(chosen);
        return named ? Utf8Text(path.data()) : std::string();
    }

    static std::string RequestDirOnConsole(const std::string& prompt) {
        for (;;) {
            WriteToDescriptor(2, prompt + " ");
            const std::optional<std::string> line = ReadInputLine();
            if (!line) return "";
            const std::string& base = LaunchFolder().empty() ? CurrentFolder() : LaunchFolder();
            const std::string answer = FolderFromAnswer(*line, Utf8Text(HomeFolder()), base);
            if (answer.empty()) return "";
            if (IsFolder(answer)) {
                std::wstring folder = PlainPath(answer);
                while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
                return Utf8Text(folder);
            }
            WriteToDescriptor(2, "Not an existing folder: " + *line + "\n");
        }
    }
};

}  // namespace

std::unique_ptr<TSystemDriver> CreateHostSystemDriver() { return std::make_unique<TWin32SystemDriver>(); }

}  // namespace pngbleed
