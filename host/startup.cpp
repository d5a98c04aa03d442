/*
 * Wraps run in the process's start-up steps and turns exceptions from either into one message and
 * a failing status.
 */
#include "host/startup.h"

#include <new>
#include <string>

#include "host/application.h"
#include "host/console.h"
#include "host/crash_handlers.h"
#include "host/system_driver.h"
#include "host/temporary_files.h"
#include "image/exception.h"

namespace pngbleed {

namespace {

constexpr int kFatalExitStatus = -1;

int ReportFatal(const std::string& text) {
    WriteToDescriptor(2, text);
    return kFatalExitStatus;
}

}  // namespace

int RunApplication(const std::function<int()>& run) {
    ListTemporaryFiles();
    InstallCrashHandlers();
    try {
        EnterApplicationFolder();
        SetApplicationTitle("Tandrel Application");
        CreateConsoleOutput();
        // Set before run, so its first SystemDriver() call finds this driver instead of creating
        // one.
        SetSystemDriver(CreateHostSystemDriver());
        return run();
    } catch (const TException& error) {
        return ReportFatal(error.ToString());
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base, whose handler would print the library's what()
        // text instead.
        return ReportFatal("Out of memory");
    } catch (const std::exception& error) {
        return ReportFatal(error.what());
    }
}

}  // namespace pngbleed
