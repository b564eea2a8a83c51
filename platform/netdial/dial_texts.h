// The texts of the dial-up connection states and error numbers, shared by every dial-up
// component.
#pragma once

#include "platform/netdial/dial_layer.h"

#include <string>

namespace netdial {

// The text of a state or error number; "[n] (no description available)" for others.
NETDIAL_EXPORT std::string dialText(long number);

// The text of an error number a dial-up call answered. Error numbers below the remote-access
// range are the system's own and share their values with the connection states, so they are
// never read from the states' rows.
NETDIAL_EXPORT std::string dialErrorText(long error);

} // namespace netdial
