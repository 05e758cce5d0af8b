#pragma once

// The ranges are checked where the settings are read, below the link.
#include "settings/LinkSettingRange.h"
