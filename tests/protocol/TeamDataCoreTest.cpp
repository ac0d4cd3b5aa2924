#include "ProtocolFixture.h"
