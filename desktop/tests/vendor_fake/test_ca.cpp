/*
 * Makes a self-signed EC P-256 authority and server certificates signed by it, using OpenSSL, and
 * keeps everything only as PEM text. The authority and each server certificate go through the same
 * helpers: `new_certificate` fills the common fields, `add_extension` adds the extensions, and the
 * result is signed with SHA-256. `issue_server` parses the authority's certificate and key back
 * from PEM on every call. Each OpenSSL failure is turned into std::runtime_error by `require`.
 */
#include "test_ca.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kavrin::vendor_fake {

namespace {

// Certificates are valid from a day before now, so that clock steps between
// the test and the client never make them "not yet valid".
constexpr long kBackdateSeconds = 24L * 3600;
// Counted from now, not from the backdated start, so a certificate covers 31 days in all.
constexpr long kValiditySeconds = 30L * 24 * 3600;

// One deleter for all four OpenSSL types; the overload is picked by the pointer type.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

Key new_key() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(key != nullptr, "key generation");
    return key;
}

// `data` points into the BIO's own memory, so it is copied into the string before the BIO is
// freed.
std::string pem_of(const std::function<int(BIO*)>& write) {
    Bio bio(BIO_new(BIO_s_mem()));
    require(bio != nullptr && write(bio.get()) == 1, "PEM writing");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string key_pem(EVP_PKEY* key) {
    return pem_of([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

std::string cert_pem(X509* cert) {
    return pem_of([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
}

// The memory BIO reads the string in place, which stays alive for the whole call. A key with a
// passphrase fails here, since no callback is given.
Key read_key(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    require(key != nullptr, "reading the CA key");
    return key;
}

Cert read_cert(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    require(cert != nullptr, "reading the CA certificate");
    return cert;
}

// The context hands the extension code the issuer and the subject; for the authority both are the
// same certificate. The extension is appended at the end.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    require(extension != nullptr, "certificate extension");
    require(X509_add_ext(cert, extension.get(), -1) == 1, "adding an extension");
}

// Serial numbers differ within a run, so a client never sees two certificates
// of one issuer with the same serial.
long next_serial() {
    // Shared by the authority and all server certificates, and atomic so that tests making
    // certificates on several threads still get distinct numbers.
    static std::atomic<long> serial{1};
    return serial++;
}

Cert new_certificate(EVP_PKEY* key, const std::string& common_name) {
    Cert cert(X509_new());
    require(cert != nullptr, "certificate allocation");
    // The value is zero-based, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), next_serial());
    // Both times are offsets from the current clock.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kBackdateSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    // A length of -1 makes OpenSSL measure the C string.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    return cert;
}

}  // namespace

// The issuer is set to the certificate's own subject, which makes it self-signed. All extensions
// are added before signing, because the signature covers them.
TestCa::TestCa() {
    Key key = new_key();
    Cert cert = new_certificate(key.get(), "Kavrin test CA");
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    add_extension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing the CA");
    ca_ = PemPair{cert_pem(cert.get()), key_pem(key.get())};
}

// Both texts are parsed only to make bad PEM throw here; the parsed objects are dropped and the
// texts are kept as given.
TestCa TestCa::from_pem(PemPair pair) {
    (void)read_cert(pair.certificate);
    (void)read_key(pair.private_key);
    return TestCa(std::move(pair));
}

PemPair TestCa::issue_server(const std::vector<std::string>& dns_names,
                             const std::vector<std::string>& ip_addresses) const {
    const Cert issuer = read_cert(ca_.certificate);
    const Key issuer_key = read_key(ca_.private_key);
    Key key = new_key();
    // With no DNS names the first IP address is used; with both lists empty, `at(0)` throws
    // std::out_of_range.
    const std::string common_name = dns_names.empty() ? ip_addresses.at(0) : dns_names.front();
    Cert cert = new_certificate(key.get(), common_name);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer.get()));
    std::string alt_names;
    for (const auto& dns : dns_names) alt_names += (alt_names.empty() ? "DNS:" : ",DNS:") + dns;
    for (const auto& ip : ip_addresses) alt_names += (alt_names.empty() ? "IP:" : ",IP:") + ip;
    add_extension(cert.get(), issuer.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), issuer.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), issuer.get(), NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), issuer.get(), NID_subject_alt_name, alt_names);
    require(X509_sign(cert.get(), issuer_key.get(), EVP_sha256()) > 0, "signing the server certificate");
    return PemPair{cert_pem(cert.get()), key_pem(key.get())};
}

PemPair loopback_server_certificate(const TestCa& ca) { return ca.issue_server({"localhost"}, {"127.0.0.1"}); }

}  // namespace kavrin::vendor_fake
