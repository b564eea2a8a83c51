// The texts of the dial-up connection states and error numbers, shared by every dial-up
// component.
#pragma once

#include "platform/netdial/dial_layer.h"

#include <string>

namespace netdial {

// The text of a state or error number; "[n] (no description available)" for others.
NETDIAL_EXPORT std::string dialText(long number);

} // namespace netdial
