// Creation of the parser object, alone or as the inner object of an aggregate.
#pragma once

#include "platform/com_base.h"

HRESULT CreateMp4Parser(IUnknown* outer, REFIID iid, void** object);
