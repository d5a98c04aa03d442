#include <string>
#include <vector>

#include "app/command_line_run.h"
#include "app/interactive_run.h"
#include "host/application.h"
#include "host/crash_handlers.h"
#include "host/startup.h"
#include "image/codecs/image_readers.h"

// Without arguments the tool asks for its folders; with them it runs as a
// command-line tool for scripts and build pipelines. The host starts the
// process; the readers are registered last, just before the run.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments = pngbleed::ProgramArguments(argc, argv);
    if (!arguments.empty()) pngbleed::EndTerminationLikeAnInterrupt();
    return pngbleed::RunApplication([&arguments] {
        pngbleed::RegisterImageReaders();
        return arguments.empty() ? pngbleed::RunBatch() : pngbleed::RunCommandLine(arguments);
    });
}
