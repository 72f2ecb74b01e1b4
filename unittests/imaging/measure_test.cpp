#include "unittests/imaging/scan_fixture.h"
