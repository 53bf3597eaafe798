#include "PrManagerFixture.h"
