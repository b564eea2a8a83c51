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
