// Any reply of an eSCL device — capabilities, status, the Location of a new
// job — yields a record or an error, never a crash or a hang.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "scanner/escl.hpp"
#include "scanner/escl_decode.hpp"
#include "scanner/escl_url.hpp"

using namespace kavrin::scanner;

// The input is split three ways: an HTTP status, a job Location of up to 256 bytes, and the rest
// as the document that every decoder below reads.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The status stays between 100 and 599, so the reply decoders see every HTTP status class and
    // not only 200.
    const int status = input.ConsumeIntegralInRange<int>(100, 599);
    const std::string location = input.ConsumeRandomLengthString(256);
    const std::string document = input.ConsumeRemainingBytesAsString();

    const ScannerInfo scanner = decode_capabilities(document, "192.0.2.7", 8080, "eSCL");
    (void)decode_status(document);
    // Only a well formed document reaches the offer and job settings path. choose_job_settings may
    // return an error for an offer that lists formats without JPEG.
    if (auto parsed = parse_xml_document(document)) {
        const EsclOffer offer = decode_offer(*parsed);
        const ScanOptions options{ScanSource::Platen, 200, true, false};
        if (auto settings = choose_job_settings(options, offer)) (void)escl_scan_settings(*settings);
    }
    HttpResponse response;
    response.status = status;
    response.headers.push_back({"Content-Type", "text/xml"});
    response.body.assign(document.begin(), document.end());
    // One reply value feeds both the capabilities decoder and the status decoder.
    kavrin::Result<HttpResponse> reply(response);
    (void)capabilities_from_reply("http://192.0.2.7:8080/eSCL/ScannerCapabilities", reply, "192.0.2.7", 8080, "eSCL");
    // With zero rechecks and feeder_for_platen set, an empty feeder yields
    // kPutPageInFeederMessage.
    if (auto status_info = status_from_reply(reply)) (void)decide_feeder_check(*status_info, 0, true);
    // The job address is built from the record decoded out of the same document.
    if (auto job = escl_job_address(scanner, location)) (void)escl_next_document_url(*job);
    return 0;
}
