#pragma once
// The whole disk model in one include: the model itself and the parts it is made of.
// A file that needs only a part may include that part's header instead.

#include "ByteSink.h"
#include "DskModel.h"
#include "DskReader.h"
#include "DskTypes.h"
#include "SectorArena.h"
#include "SectorData.h"
