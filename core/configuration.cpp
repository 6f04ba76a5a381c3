#include "core/configuration.h"

#include "core/board.h"

// Stand-in until the configuration reader lands.
bool ReadConfiguration(Board&) { return true; }
void ApplyConfigurationLine(Board&, std::string_view) {}
