/*
 * Returns the base address fixed by the build macro; the build stops with an error when the macro
 * is not set.
 */
#include "net/api_base.hpp"

#ifndef KAVRIN_VENDOR_API_BASE
#error "KAVRIN_VENDOR_API_BASE must be set by the build"
#endif

namespace kavrin::net {

std::string_view vendor_api_base() { return KAVRIN_VENDOR_API_BASE; }

}  // namespace kavrin::net
