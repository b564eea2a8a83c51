#include "platform/netdial/dial_layer.h"

namespace netdial {

namespace {
DialLayer* g_installed = nullptr;
}

unsigned DialLayer::credentials(const std::string&, const std::string&, Credentials& out)
{
    out = {};
    return 0;
}

unsigned pausedDialError(unsigned state)
{
    switch (state) {
    case kPasswordExpiredState:
        return kPasswordExpired;
    case kInteractive:
    case kRetryAuthentication:
    case kCallbackSetByCaller:
        return kInteractiveMode;
    default:
        return 0;
    }
}

unsigned storedEntryParams(DialLayer& layer, const std::string& phonebook, DialParams& params)
{
    if (!layer.hasCredentials())
        return layer.entryDialParams(phonebook, params);
    Credentials c;
    const unsigned rc = layer.credentials(phonebook, params.entryName, c);
    if (c.mask & 1)
        params.user = c.user;
    if (c.mask & 2)
        params.password = c.password;
    if (c.mask & 4)
        params.domain = c.domain;
    return rc;
}

DialLayer* loadDialLayer()
{
    // No remote-access service exists on Linux; only an installed layer can dial.
    return g_installed;
}

void setDialLayer(DialLayer* layer)
{
    g_installed = layer;
}

} // namespace netdial
