// Any SOAP reply of a WS-Scan device — faults, device metadata, scanner
// elements, CreateScanJob, RetrieveImage with its MTOM parts — yields a
// decision or an error, never a crash or a hang.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "scanner/soap.hpp"
#include "scanner/ws_scan_decide.hpp"
#include "scanner/ws_scan_device.hpp"
#include "scanner/ws_scan_image.hpp"

using namespace kavrin::scanner;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    SoapReply reply;
    reply.status = input.ConsumeBool() ? 200 : input.ConsumeIntegralInRange<std::uint16_t>(100, 599);
    reply.content_type = input.ConsumeRandomLengthString(200);
    const std::uint32_t pages = input.ConsumeIntegralInRange<std::uint32_t>(0, 3);
    const std::string body = input.ConsumeRemainingBytesAsString();
    reply.body.assign(body.begin(), body.end());

    if (auto fault = soap_fault(reply.body)) (void)decide_retrieve_fault(*fault, pages);
    (void)decode_create_reply(reply);
    (void)decode_retrieve_reply(reply, pages);
    (void)is_busy_reply(reply);
    (void)extract_mtom_image(reply.content_type, body);
    (void)find_jpeg_data(body);
    (void)decode_scanner_elements(reply, "http://192.0.2.7:5358/scan");
    (void)parse_scanner_status(body);
    (void)decode_device_metadata(reply, "192.0.2.7", "http://192.0.2.7:5358/", "urn:uuid:1");
    ScannerInfo info;
    apply_scanner_configuration(info, body);
    return 0;
}
