/*
 * Runs a program through CreateProcessW with its standard streams on pipes, and returns its output
 * and exit code. Two threads drain the outputs while the calling thread writes the input and then
 * waits with a time limit, so a child that prints a lot does not stall on a full pipe. A small
 * owning class closes the handles, also when a failed start throws.
 */
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "image/wide_path.h"
#include "tests/support/tool_run.h"

namespace pngbleed::testing {

namespace {

// One argument quoted the way CommandLineToArgvW and the C runtime split it.
std::wstring Quoted(const std::wstring& argument) {
    // An empty argument still needs its quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are escapes only in front of a quote. There they are doubled and one more is
        // added for the quote itself, so one backslash before a quote becomes three; before other
        // characters they are copied unchanged.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // The closing quote comes next, so trailing backslashes are doubled too, or the last one would
    // escape it.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// This process's environment with the overrides applied, as a block.
std::wstring BuildEnvironment(const std::map<std::string, std::string>& overrides) {
    std::map<std::wstring, std::wstring> variables;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        // The block is a row of zero-terminated entries ended by an empty one; the result below is
        // laid out the same way.
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            const auto equals = text.find(L'=', 1);  // "=C:=C:\x" names start with "="
            if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : overrides) {
        if (value.empty())
            variables.erase(WideText(name));
        else
            variables[WideText(name)] = WideText(value);
    }
    std::wstring result;
    for (const auto& [name, value] : variables) result += name + L"=" + value + L'\0';
    return result + L'\0';
}

// Owns one handle and closes it once. Out hands the slot to an API that fills it and does not
// close an earlier handle, so call it only on an empty Handle.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : _handle(handle) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return _handle; }
    HANDLE* Out() { return &_handle; }
    void Reset() {
        if (_handle && _handle != INVALID_HANDLE_VALUE) ::CloseHandle(_handle);
        _handle = nullptr;
    }

private:
    HANDLE _handle;
};

// A pipe whose parent end is kept from the child.
void MakePipe(Handle& read, Handle& write, bool parentReads) {
    // Both ends start inheritable, then the parent's end is taken back. A child that inherited the
    // write end of its own input would never see that input end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!::CreatePipe(read.Out(), write.Out(), &inherit, 0)) throw std::runtime_error("pipe failed");
    ::SetHandleInformation(parentReads ? read.Get() : write.Get(), HANDLE_FLAG_INHERIT, 0);
}

// Ends when the last write end closes, which makes ReadFile fail. The text must outlive the thread
// that runs this.
void Drain(HANDLE pipe, std::string* text) {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text->append(buffer, got);
}

}  // namespace

ToolResult RunProgram(const std::string& program, const ToolOptions& options) {
    Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;
    MakePipe(inRead, inWrite, false);
    MakePipe(outRead, outWrite, true);
    MakePipe(errRead, errWrite, true);

    std::wstring commandLine = Quoted(WideText(program));
    for (const std::string& argument : options.arguments) commandLine += L" " + Quoted(WideText(argument));
    std::wstring environment = BuildEnvironment(options.environment);
    const std::wstring folder = WideText(options.workingFolder);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.Get();
    startup.hStdOutput = outWrite.Get();
    startup.hStdError = errWrite.Get();
    PROCESS_INFORMATION process{};
    // No console: standard input is the pipe, as for a program run from a script.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                          folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        throw std::runtime_error("cannot start " + program);
    Handle child(process.hProcess);
    Handle thread(process.hThread);
    // The child has its own copies now. While the parent kept outWrite or errWrite, the Drain
    // threads would not finish.
    inRead.Reset();
    outWrite.Reset();
    errWrite.Reset();

    ToolResult result;
    std::thread out(Drain, outRead.Get(), &result.out);
    std::thread err(Drain, errRead.Get(), &result.err);
    DWORD put = 0;
    if (!options.input.empty())
        ::WriteFile(inWrite.Get(), options.input.data(), static_cast<DWORD>(options.input.size()), &put, nullptr);
    // Signals do not exist here; a test that asks for one keeps the input open.
    if (options.signalWhenOutputHas.empty()) inWrite.Reset();

    const DWORD waited = ::WaitForSingleObject(child.Get(), static_cast<DWORD>(options.timeoutSeconds) * 1000);
    // TerminateProcess only starts the ending, so a wait without limit follows before the exit
    // code is read.
    if (waited != WAIT_OBJECT_0) ::TerminateProcess(child.Get(), 1);
    ::WaitForSingleObject(child.Get(), INFINITE);
    // Closes an input kept open for signalWhenOutputHas; if it was closed above, Reset does
    // nothing.
    inWrite.Reset();
    out.join();
    err.join();
    DWORD code = 0;
    ::GetExitCodeProcess(child.Get(), &code);
    // As a POSIX shell sees it: -1 is 255.
    result.exitCode = waited == WAIT_OBJECT_0 ? static_cast<int>(code & 0xFF) : -1;
    return result;
}

}  // namespace pngbleed::testing
