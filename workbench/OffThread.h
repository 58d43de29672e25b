#pragma once
// RunOffThread now lives with the Taobao calls it serves (taobao/TaobaoCalls.h); windows make
// their calls through a TTaobaoCalls run instead of waiting for threads themselves.
#include "taobao/TaobaoCalls.h"
