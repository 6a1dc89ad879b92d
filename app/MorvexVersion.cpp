/*
 * Returns the version text that the MORVEX_VERSION macro fixes at compile time.
 */
#include "app/MorvexVersion.h"

namespace morvex {

std::string_view morvexVersion() {
    return MORVEX_VERSION;
}

} // namespace morvex
