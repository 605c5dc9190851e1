// The driver's quit flag, for the tests that use the key polls without the driver.
#include <cstdint>

uint8_t quitRequested = 0;
