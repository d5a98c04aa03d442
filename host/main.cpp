#include "app/run_batch.h"
#include "host/startup.h"

int main() { return pngbleed::RunApplication(pngbleed::RunBatch); }
