#pragma once

#include <string>

#include "load/LoadRunner.h"

// The TPC-B load through the layer to its end with the settings. A load that
// does not succeed throws with its summary's last line and its errors: its
// figures would measure nothing.
TLoadResult runLayerLoad(const std::string& connectionString, const TLoadSettings& settings);
