/*
 * Builds the connection diagnosis report one step at a time and stops at the first step that
 * fails. connection_report parses the base address into a host and port, then lists the
 * environment's proxy and the proxy the agents would use. It resolves the host, opens one direct
 * TCP connection to the first address, and asks for the health path through a freshly built agent
 * of each TLS stack. It ends with a conclusion chosen from which steps passed. Each helper returns
 * either its result or a failure text, as a variant or an optional, so every step's line is built
 * from one of the two.
 */
#include "net/connection_report.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

#include "common/utf8.hpp"
#include "common/local_time.hpp"
#include "net/agent.hpp"

namespace kavrin::net {

namespace {

// The body excerpt shown for each HTTPS step (characters).
constexpr std::size_t kExcerptChars = 80;

// Host and port both kept as text because getaddrinfo takes both that way; the host never keeps
// the brackets of an IPv6 literal.
struct Target {
    std::string host;
    std::string port;
};

// The base address's host and port (explicit, else the scheme's), or the URL parser's complaint.
std::variant<Target, std::string> parse_target(const std::string& base) {
    // curl_url gives null only when it cannot allocate, so that case is reported as a lack of
    // memory rather than as a bad address.
    CURLU* url = curl_url();
    if (url == nullptr) return std::string("bellek yetersiz");
    std::variant<Target, std::string> result;
    // CURLU_NON_SUPPORT_SCHEME lets the parser accept a scheme this libcurl build does not
    // support, so only the address's shape is judged; the complaint is libcurl's own text.
    if (const CURLUcode code = curl_url_set(url, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME); code != CURLUE_OK) {
        result = std::string(curl_url_strerror(code));
    } else {
        // All three pointers start as null and are freed after either branch; curl_free does
        // nothing for a part that was never filled in.
        char* host = nullptr;
        char* port = nullptr;
        char* scheme = nullptr;
        if (curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
            result = std::string("adreste sunucu adı yok");
        } else {
            Target target{host, ""};
            if (curl_url_get(url, CURLUPART_PORT, &port, 0) == CURLUE_OK) {
                target.port = port;
            } else {
                curl_url_get(url, CURLUPART_SCHEME, &scheme, 0);
                target.port = scheme != nullptr && std::string_view(scheme) == "https" ? "443" : "80";
            }
            // An IPv6 literal is resolved without its brackets.
            if (target.host.size() > 2 && target.host.front() == '[') target.host = target.host.substr(1, target.host.size() - 2);
            result = target;
        }
        curl_free(host);
        curl_free(port);
        curl_free(scheme);
    }
    curl_url_cleanup(url);
    return result;
}

// Reads only HTTPS_PROXY and then HTTP_PROXY for the report's "ortam" line; a value that is not
// valid UTF-8 is passed over so it never enters the text.
std::optional<std::string> environment_proxy(const EnvLookup& environment) {
    for (auto name : {"HTTPS_PROXY", "HTTP_PROXY"}) {
        auto value = environment(name);
        if (value && validate_utf8(*value)) return value;
    }
    return std::nullopt;
}

// Any family other than AF_INET is read as IPv6, which holds because resolve passes only those two
// families; "?" stands in when inet_ntop fails.
std::string address_text(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = address->sa_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return ::inet_ntop(address->sa_family, raw, text, sizeof text) != nullptr ? text : "?";
}

// Three parallel vectors in resolver order: index i of each describes the same address, and
// resolve always pushes to all three together.
struct Resolved {
    std::vector<std::string> texts;
    std::vector<sockaddr_storage> addresses;
    std::vector<socklen_t> lengths;
};

std::variant<Resolved, std::string> resolve(const Target& target) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // With EAI_SYSTEM the cause is in errno, so strerror describes it; other codes have their own
    // gai_strerror text. On failure there is no list to free.
    if (const int code = ::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &list); code != 0)
        return std::string(code == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(code));
    Resolved resolved;
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        // Entries of other families are dropped, so address_text and the copy into
        // sockaddr_storage only ever see IPv4 or IPv6 addresses, which fit the storage.
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        resolved.texts.push_back(address_text(entry->ai_addr));
        sockaddr_storage storage{};
        std::memcpy(&storage, entry->ai_addr, entry->ai_addrlen);
        resolved.addresses.push_back(storage);
        resolved.lengths.push_back(entry->ai_addrlen);
    }
    ::freeaddrinfo(list);
    // A name that resolves only to other families is reported as not found, and the report stops
    // there.
    if (resolved.texts.empty()) return std::string("adres bulunamadı");
    return resolved;
}

// Opens and closes a TCP connection within the limit; the failure's description, or none.
std::optional<std::string> try_connect(const sockaddr_storage& address, socklen_t length) {
    // The socket is non-blocking, so connect returns at once and the wait is bounded by poll
    // instead: kDiagnosisConnectLimit of 6 s becomes 6000 ms.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string(std::strerror(errno));
    std::optional<std::string> failure;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // Any error other than EINPROGRESS failed at once, for example a refused connection.
        if (errno != EINPROGRESS) {
            failure = std::strerror(errno);
        } else {
            pollfd waiting{fd, POLLOUT, 0};
            const int limit_ms = static_cast<int>(std::chrono::milliseconds(kDiagnosisConnectLimit).count());
            // A poll result of 0 means the limit passed and is shown as the ETIMEDOUT text. Once
            // the socket is writable, SO_ERROR tells whether the connection was made (0) or which
            // error ended it.
            const int ready = ::poll(&waiting, 1, limit_ms);
            int error = 0;
            socklen_t size = sizeof error;
            if (ready == 0) {
                failure = std::strerror(ETIMEDOUT);
            } else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
                failure = std::strerror(errno);
            } else if (error != 0) {
                failure = std::strerror(error);
            }
        }
    }
    ::close(fd);
    // The socket is closed on every path; nothing is sent over it, because only reaching the port
    // matters.
    return failure;
}

// One HTTPS step's line; `passed` tells whether it reached the service.
std::string https_step(int number, TlsStack stack, std::string_view label, const VendorConfig& config,
                       const ProxySources& proxies, bool& passed) {
    // The line starts like "3. TLS+HTTP [OpenSSL]: ". Each step builds its own agent with
    // kDiagnosisRequestLimit and the given stack, so no client's agents or preferred order are
    // touched.
    const std::string head = std::to_string(number) + ". TLS+HTTP [" + std::string(label) + "]: ";
    Request request;
    request.url = config.base + std::string(kHealthPath);
    const Exchange exchange = build_agent(kDiagnosisRequestLimit, stack, config, proxies)->send(request);
    // On a failure `passed` is left as the caller set it (false), and the line carries the
    // failure's description.
    if (const RequestFailure* failure = failure_of(exchange)) return head + "HATA — " + failure->description + "\n";
    const Answer& answer = std::get<Answer>(exchange);
    // A body that could not be read in full counts as empty, and so does one that is not valid
    // UTF-8, so the excerpt is always valid text.
    std::string body = answer.text() ? answer.body : std::string();
    if (!validate_utf8(body)) body.clear();
    // Passing needs both status 200 and "ok" somewhere in the body; a 200 whose body lacks "ok" is
    // reported as "beklenmeyen yanıt".
    passed = answer.status == 200 && body.find("ok") != std::string::npos;
    return head + (passed ? "tamam" : "beklenmeyen yanıt") + " — HTTP " + std::to_string(answer.status) + " " +
           take_chars(body, kExcerptChars) + "\n";
}

// The current time is cut to whole seconds since the epoch before local_date_time formats it.
std::string now_text() {
    const auto now = std::chrono::system_clock::now();
    return local_date_time(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

}  // namespace

std::string system_stack_label(std::string_view trust_store) {
    return "sistem sertifika deposu " + std::string(trust_store);
}

std::string used_proxy_line(const ProxyChoice& used) {
    return "Vekil sunucu (bağlantıda kullanılan): " +
           (used.proxy.empty() ? std::string("yok") : mask_proxy_credentials(used.proxy)) + "\n";
}

// The configured trust file wins. Otherwise a fresh libcurl handle is asked for its built-in CA
// file, then for its CA directory. When neither is known or the handle cannot be made, the generic
// label stays.
std::string system_trust_store(const VendorConfig& config) {
    if (!config.trust_file.empty()) return config.trust_file.string();
    std::string store = "OpenSSL'in varsayılanı";
    if (CURL* curl = curl_easy_init()) {
        char* file = nullptr;
        char* folder = nullptr;
        // The strings getinfo returns belong to the handle, so they are copied into `store` before
        // curl_easy_cleanup.
        if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &file) == CURLE_OK && file != nullptr) store = file;
        else if (curl_easy_getinfo(curl, CURLINFO_CAPATH, &folder) == CURLE_OK && folder != nullptr) store = folder;
        curl_easy_cleanup(curl);
    }
    return store;
}

// ProxySource::None gives an empty string, so the caller appends nothing.
std::string proxy_source_line(const ProxyDecision& used) {
    switch (used.source) {
        case ProxySource::Environment: return "   Kaynak: ortam değişkeni " + used.variable + "\n";
        case ProxySource::Desktop: return "   Kaynak: masaüstünün vekil sunucu ayarları\n";
        case ProxySource::None: break;
    }
    return {};
}

std::string connection_report(const VendorConfig& config, const ProxySources& proxies) {
    // An address that cannot be parsed ends the report at once with only the parser's complaint,
    // before any header line.
    const auto parsed = parse_target(config.base);
    if (const std::string* fault = std::get_if<std::string>(&parsed)) return "API adresi geçersiz: " + *fault;
    const Target& target = std::get<Target>(parsed);

    std::string report = "Kavrin bağlantı testi — " + now_text() + "\n";
    report += "Sunucu: " + config.base + "\n";
    const auto env_proxy = environment_proxy(proxies.environment);
    report += "Vekil sunucu (ortam): " + (env_proxy ? mask_proxy_credentials(*env_proxy) : std::string("yok")) + "\n";
    // choose_proxy for config.base is the same choice build_agent makes, so this line names the
    // proxy the HTTPS steps go through.
    const ProxyDecision used = choose_proxy(proxies, config.base);
    report += used_proxy_line(used.choice);
    report += proxy_source_line(used);

    // A DNS failure ends the report, since the TCP step needs an address.
    const auto resolved = resolve(target);
    if (const std::string* fault = std::get_if<std::string>(&resolved)) {
        report += "1. DNS: HATA — " + target.host + " çözümlenemedi (" + *fault + ")\n";
        report += "\nSonuç: İnternet/DNS yok ya da bu adres ağda engelli.\n";
        return report;
    }
    const Resolved& addresses = std::get<Resolved>(resolved);
    std::string list;
    bool expected_seen = false;
    for (const auto& text : addresses.texts) {
        list += (list.empty() ? "" : ", ") + text;
        // Each resolved address is compared as exact text with expected_address. When none
        // matches, a warning line is added but the steps go on.
        expected_seen = expected_seen || text == config.expected_address;
    }
    report += "1. DNS: tamam — " + list + "\n";
    if (!expected_seen)
        report += "   Uyarı: beklenen adres " + config.expected_address + " değil — DNS yönlendirmesi/filtre olabilir.\n";

    // Only the first resolved address is tried, and the connection is direct even when a proxy is
    // in use. A failure here ends the report.
    if (auto fault = try_connect(addresses.addresses.front(), addresses.lengths.front())) {
        report += "2. TCP " + target.port + ": HATA — " + *fault + "\n";
        report += "\nSonuç: Güvenlik duvarı/vekil sunucu bağlantıyı engelliyor. BT'den " + target.host + " adresine " +
                  target.port + " portundan izin isteyin.\n";
        return report;
    }
    report += "2. TCP " + target.port + ": tamam\n";

    // Both HTTPS steps run whenever TCP succeeded, so the report shows each stack's result; the
    // conclusion is positive if either one passed.
    bool system_passed = false;
    bool portable_passed = false;
    report += https_step(3, TlsStack::System, system_stack_label(system_trust_store(config)), config, proxies,
                         system_passed);
    report += https_step(4, TlsStack::Portable, kPortableStackLabel, config, proxies, portable_passed);
    report += "\n";
    if (system_passed || portable_passed) {
        report += "Sonuç: Sunucuya ulaşılıyor. Program çalışan katmanı kendisi seçer; hâlâ hata alıyorsanız programı yeniden başlatın.\n";
    } else {
        report += "Sonuç: TCP açık ama şifreli bağlantı kurulamıyor. Ağdaki bir güvenlik cihazı (içerik filtresi / SSL denetimi) " +
                  target.host + " adresini kesiyor. BT'den bu adresi filtre dışına (izin listesine) aldırın.\n";
    }
    return report;
}

}  // namespace kavrin::net
