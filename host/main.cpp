#include <string>
#include <vector>

#include "app/command_line_batch.h"
#include "app/run_batch.h"
#include "host/application.h"
#include "host/startup.h"

// Without arguments the tool asks for its folders; with them it runs as a
// command-line tool for scripts and build pipelines.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments = pngbleed::ProgramArguments(argc, argv);
    if (arguments.empty()) return pngbleed::RunApplication(pngbleed::RunBatch);
    return pngbleed::RunApplication([&arguments] { return pngbleed::RunCommandLine(arguments); });
}
