#pragma once
// Moved to the test kit; this name is kept for older includes.
#include "kit/TestDb.h"
