#pragma once
// The name the language and download tests use for the kit's user driver.
#include "tests/support/user_driver.h"
