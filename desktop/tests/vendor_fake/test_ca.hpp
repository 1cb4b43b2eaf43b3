#pragma once
// A certificate authority made in memory when a test starts, and server
// certificates it issues for loopback names. Nothing here is ever written to
// the repository: each run makes fresh keys, so no private key is committed.

#include <string>
#include <vector>

namespace kavrin::vendor_fake {

// A certificate and its private key, both as PEM text.
struct PemPair {
    std::string certificate;
    std::string private_key;
};

class TestCa {
public:
    // Makes a new self-signed authority (EC P-256), valid from one day ago for
    // thirty days. Throws std::runtime_error when OpenSSL fails.
    TestCa();

    // The authority's certificate, to be trusted by the client under test.
    const std::string& certificate() const { return ca_.certificate; }
    // A server certificate for the given DNS names and IP addresses.
    PemPair issue_server(const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses) const;

    // Reads an authority kept as PEM texts (a CA made by an earlier step of the same test run).
    static TestCa from_pem(PemPair pair);
    const PemPair& pem() const { return ca_; }

private:
    explicit TestCa(PemPair pair) : ca_(std::move(pair)) {}
    PemPair ca_;
};

// A server certificate for "localhost" and 127.0.0.1.
PemPair loopback_server_certificate(const TestCa& ca);

}  // namespace kavrin::vendor_fake
