// The install folder "Location" of the key "Software\halv" in the user's registry file.
#pragma once

#include <string>
#include <string_view>

// The "Location" value in the text of a registry file ("Location=<folder>" on its own line,
// blanks around '=' allowed), with a trailing '/' added when missing; "" when absent.
std::string location_from_registry_text(std::string_view text);

// "Location" from $XDG_CONFIG_HOME/halv/registry.ini (default ~/.config/halv/registry.ini);
// the folder of the running program when the file or the value is missing. Ends with '/'.
std::string registry_location();
