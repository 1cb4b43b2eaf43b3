#pragma once
// Probing one address that the user typed (from the device's panel): eSCL at
// the port typed, else at each of the ports devices use (typed_address.hpp),
// then WS-Scan through the answers to a WS-Discovery probe sent from that very
// host and the well-known WS-Scan ports. Blocking; each step is bounded by its
// client's own time limits, the eSCL places asked at the same time.

#include <string>
#include <string_view>

#include "common/error.hpp"
#include "scanner/records.hpp"
#include "scanner/typed_address.hpp"

namespace kavrin::scanner {

// "eSCL: {escl}; WSD: {wsd}" with each error's own text, without causes.
Error probe_errors(const Error& escl, const Error& wsd);

// The eSCL error of a place that did not answer eSCL; one at the https port,
// or of an address typed with "https://", says that the program speaks
// plain http.
Error escl_place_error(const Error& error, std::uint16_t port, bool typed_https);

// The eSCL record of the first place of escl_places (in that order) that
// answers eSCL, the places asked at the same time; else the errors of every
// place (escl_place_error), joined by ", ".
Result<ScannerInfo> probe_escl(const TypedAddress& address);

// The scanner at the address typed (already trimmed): the eSCL record of the
// first place (in escl_places order) that answers eSCL (WS-Scan is then not
// tried), else the first WS-Scan record of its host; else probe_errors of both
// failures, the eSCL side naming every place asked. A WS-Discovery answer from
// another address than the host is ignored. An address that cannot be read
// fails with kUnreadableAddress and asks nothing.
Result<ScannerInfo> probe_host(std::string_view typed);

// The reply of add_scanner when nothing answered: the host as the user typed
// it (untrimmed) and the probe's own text.
std::string add_scanner_failure(std::string_view typed_host, const Error& error);

}  // namespace kavrin::scanner
