/*
 * Keeps one current driver for the process, created on first use if none is set.
 */
#include "host/system_driver.h"

#include <stdexcept>

namespace pngbleed {

namespace {

std::unique_ptr<TSystemDriver>& CurrentDriver() {
    static std::unique_ptr<TSystemDriver> driver;
    return driver;
}

}  // namespace

TSystemDriver& SystemDriver() {
    if (!CurrentDriver()) CurrentDriver() = CreateHostSystemDriver();
    return *CurrentDriver();
}

// Destroys the previous driver, so references to it end here; null makes the next SystemDriver()
// create one.
void SetSystemDriver(std::unique_ptr<TSystemDriver> driver) { CurrentDriver() = std::move(driver); }

}  // namespace pngbleed
