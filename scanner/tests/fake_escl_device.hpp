#pragma once
// A fake eSCL scanner on a loopback address, scripted per test: its
// capabilities, a sequence of status documents, the answer to job creation, and
// the answers to the page requests in order (pages, runs of 503, the end of
// the feeder by 404 or 409, a jam in the status that follows, a Location that
// names another host, a body cut short). Every ScanSettings document it
// receives is parsed with libxml2 and kept as the list of its elements; when
// it serves a capabilities document, a job whose input source, resolution,
// colour mode or format that document does not list is refused with 409, as
// real devices may.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_http_server.hpp"
#include "scanner/records.hpp"

namespace kavrin::scanner::testing {

inline constexpr std::string_view kEsclNamespace = "http://schemas.hp.com/imaging/escl/2011/05/03";
inline constexpr std::string_view kPwgNamespace = "http://www.pwg.org/schemas/2010/12/sm";

// What libxml2 made of a ScanSettings document.
struct ScanSettingsSeen {
    // Empty when the document is well formed, its root is scan:ScanSettings and
    // every element is in the namespace its prefix stands for; else the fault.
    std::string fault;
    std::string xml_version;
    std::string xml_encoding;
    // Text nodes between elements (white space) were found.
    bool text_between_elements = false;
    // In document order: "prefix:name" for an element with element children,
    // "prefix:name=text" for the others.
    std::vector<std::string> elements;
};

ScanSettingsSeen check_scan_settings(std::string_view body);

// Why a device with this capabilities document refuses these settings ("" when
// it takes them): the source's section is missing, or its resolution, colour
// mode or format is not listed in it. Read with libxml2 on its own, by local
// names, apart from the program's reader.
std::string refusal_of(std::string_view capabilities, const ScanSettingsSeen& settings);

// A status document with the state and, when given, the feeder state.
std::string status_document(std::string_view state, std::optional<std::string_view> adf_state);
FakeReply status_reply(std::string_view state, std::optional<std::string_view> adf_state);
// A 200 answer carrying these bytes as a JPEG page.
FakeReply page_reply(std::string bytes);
// An answer with this status and no body.
FakeReply status_only(int status);
// 201 with this Location value.
FakeReply created_reply(std::string location);
// 200 with this capabilities document.
FakeReply capabilities_reply(std::string document);

class FakeEsclDevice {
public:
    // On a port the system chooses unless `port` is given (80 for discovery).
    explicit FakeEsclDevice(std::string address = "127.0.0.2", std::string root = "eSCL", std::uint16_t port = 0);

    const std::string& host() const { return server_.host(); }
    std::uint16_t port() const { return server_.port(); }
    std::string origin() const { return server_.origin(); }
    // A record that reaches this device by eSCL.
    ScannerInfo scanner() const;

    void set_capabilities(FakeReply reply);
    // Answers to the status requests in order; the last one repeats.
    void set_status(std::vector<FakeReply> replies);
    void set_job_created(FakeReply reply);
    // Answers to the page requests in order.
    void set_pages(std::vector<FakeReply> replies);
    // The answer once the page answers are used up (404 unless set).
    void set_after_pages(FakeReply reply);

    std::vector<FakeRequest> requests() const { return server_.requests(); }
    // "METHOD target" of every request in order.
    std::vector<std::string> request_lines() const;
    std::vector<ScanSettingsSeen> scan_settings() const;
    // The reasons of the jobs refused with 409 because they asked for
    // something the capabilities do not list, in order.
    std::vector<std::string> refusals() const;

private:
    FakeReply answer(const FakeRequest& request);

    std::string root_;
    mutable std::mutex mutex_;
    FakeReply capabilities_;
    std::vector<FakeReply> status_;
    std::size_t status_next_ = 0;
    FakeReply created_;
    std::vector<FakeReply> pages_;
    std::size_t pages_next_ = 0;
    FakeReply after_pages_;
    std::vector<ScanSettingsSeen> settings_;
    std::vector<std::string> refusals_;
    FakeHttpServer server_;  // last: it starts serving once the script exists
};

}  // namespace kavrin::scanner::testing
