// What a user reads when a scanner gives no answer: the sentence itself as a
// table, then real requests and scans against a loopback port that nothing
// listens on, through every network protocol's own road.

#include <gtest/gtest.h>

#include <atomic>

#include "fake_http_server.hpp"
#include "scanner/http_client.hpp"
#include "scanner/protocol.hpp"
#include "scanner/scanner_texts.hpp"

namespace kavrin::scanner {
namespace {

// Each fault picks its own sentence, and every sentence opens with the address as given. A
// non-empty detail follows in parentheses after one space; the Other row shows that an empty
// detail adds no parentheses.
TEST(TransportFailureMessage, NamesTheDeviceWhatHappenedWhatToCheckThenTheDetail) {
    struct Case {
        TransportFault fault;
        std::string_view detail;
        std::string expected;
    };
    const Case cases[] = {
        {TransportFault::NoConnection, "Failed to connect to 192.168.1.40 port 80: Couldn't connect to server",
         "192.168.1.40:80 adresindeki tarayıcıya bağlanılamadı. Tarayıcının açık ve bu bilgisayarla aynı ağda "
         "olduğunu, IP adresinin değişmediğini denetleyin. (Failed to connect to 192.168.1.40 port 80: Couldn't "
         "connect to server)"},
        {TransportFault::NoAnswer, "Operation timed out after 4000 milliseconds",
         "192.168.1.40:80 adresindeki tarayıcı zamanında yanıt vermedi. Tarayıcının açık ve uyku kipinde olmadığını, "
         "ağ bağlantısını denetleyin. (Operation timed out after 4000 milliseconds)"},
        {TransportFault::ConnectionLost, "Empty reply from server",
         "192.168.1.40:80 adresindeki tarayıcıyla bağlantı koptu. Tarayıcının açık kaldığını ve ağ bağlantısını "
         "denetleyin; sonra yeniden deneyin. (Empty reply from server)"},
        {TransportFault::UnknownName, "Could not resolve host: tarayici.local",
         "192.168.1.40:80 adı ağda çözümlenemedi. Tarayıcıyı IP adresiyle ekleyin ya da ağın ad çözümlemesini (DNS) "
         "denetleyin. (Could not resolve host: tarayici.local)"},
        {TransportFault::Proxy, "Could not resolve proxy: vekil",
         "192.168.1.40:80 adresindeki tarayıcıya vekil sunucu üzerinden ulaşılamadı. Ortamdaki vekil sunucu ayarını "
         "(ALL_PROXY, HTTP_PROXY) ve NO_PROXY listesini denetleyin. (Could not resolve proxy: vekil)"},
        {TransportFault::AnswerTooLong, "response body longer than 10485760 bytes",
         "192.168.1.40:80 adresindeki tarayıcının yanıtı izin verilen boyutu aştı. Tarayıcıyı yeniden başlatıp "
         "yeniden deneyin. (response body longer than 10485760 bytes)"},
        {TransportFault::Other, "",
         "192.168.1.40:80 adresindeki tarayıcıyla iletişim kurulamadı. Tarayıcının açık ve ağa bağlı olduğunu "
         "denetleyin."},
    };
    for (const Case& c : cases) {
        // The expected text is streamed as the failure note, so a mismatch shows which row failed.
        EXPECT_EQ(transport_failure_message(c.fault, "192.168.1.40:80", c.detail), c.expected) << c.expected;
    }
}

// The refusal's sentence for the device at `address`, with libcurl's text in
// parentheses behind it and nothing else.
void expect_refused(const Error& error, const std::string& address, std::string_view head = "") {
    // The expected prefix is built from transport_failure_message with an empty detail, so this
    // check does not repeat the wording. head lets a protocol put its own prefix first.
    const std::string sentence = std::string(head) + transport_failure_message(TransportFault::NoConnection, address, "");
    const std::string& message = error.message();
    EXPECT_TRUE(message.starts_with(sentence + " (")) << message;
    EXPECT_TRUE(message.ends_with(")")) << message;
    // The address must also appear inside the parentheses, which shows the detail is libcurl's
    // text for this connection rather than a fixed string.
    EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << "the detail is libcurl's own: " << message;
}

TEST(RefusedScanner, EveryRoadGivesTheSentenceThatNamesTheDevice) {
    // Nothing listens on this loopback port, so every road fails at connecting and must arrive at
    // the NoConnection sentence.
    const std::uint16_t port = testing::closed_loopback_port();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // The cancel flag stays false and the sink accepts any page, so only the transport failure can
    // end the scans.
    const std::atomic<bool> cancel{false};
    const PageSink sink = [](std::uint32_t, std::vector<std::uint8_t>) { return ok_status(); };

    ScannerInfo escl;
    escl.id = "id";
    escl.name = "Ofis tarayıcısı";
    escl.host = "127.0.0.1";
    escl.port = port;
    escl.root = "eSCL";
    escl.backend = Backend::Escl;
    // The WS-Scan scanner copies the eSCL one and changes only the backend and the root, so both
    // roads reach the same closed port.
    ScannerInfo wsd = escl;
    wsd.backend = Backend::Wsd;
    wsd.root = "WDP/SCAN";

    {
        SCOPED_TRACE("a plain request");
        HttpAgent agent(std::chrono::milliseconds(5000));
        const auto response = agent.get("http://" + address + "/eSCL/ScannerStatus", BodyKind::Text);
        ASSERT_FALSE(response);
        expect_refused(response.error(), address);
    }
    {
        SCOPED_TRACE("eSCL platen scan");
        const auto scanned = scan_pages(escl, ScanOptions{ScanSource::Platen, 300, false, true}, cancel, sink, {});
        ASSERT_FALSE(scanned);
        expect_refused(scanned.error(), address);
    }
    {
        SCOPED_TRACE("eSCL feeder scan (the status query comes first)");
        // The same sentence is expected even though this road starts with a different request.
        const auto scanned = scan_pages(escl, ScanOptions{ScanSource::Feeder, 300, false, true}, cancel, sink, {});
        ASSERT_FALSE(scanned);
        expect_refused(scanned.error(), address);
    }
    {
        SCOPED_TRACE("eSCL status");
        // fetch_status uses the same eSCL scanner and must report the refusal with the same
        // sentence.
        const auto status = fetch_status(escl);
        ASSERT_FALSE(status);
        expect_refused(status.error(), address);
    }
    {
        SCOPED_TRACE("WS-Scan scan");
        const auto scanned = scan_pages(wsd, ScanOptions{ScanSource::Platen, 300, false, true}, cancel, sink, {});
        ASSERT_FALSE(scanned);
        // WS-Scan puts the service URL and its own connection-error phrase before the sentence.
        // The chain must hold a single entry, so the refusal appears once rather than nested under
        // another error.
        expect_refused(scanned.error(), address, "http://" + address + "/WDP/SCAN: bağlantı hatası. ");
        EXPECT_EQ(scanned.error().chain().size(), 1u) << scanned.error().full();
    }
}

}  // namespace
}  // namespace kavrin::scanner
