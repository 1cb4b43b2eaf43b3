// The job driver: it does the I/O and follows the decisions of
// ws_scan_decide.cpp. Order of a job: configuration (for the ticket's
// orientation), CreateScanJob, the busy wait and its one retry, then
// RetrieveImage page by page; from the moment the job exists every early end
// sends CancelJob.

#include "scanner/ws_scan_job.hpp"

#include <optional>
#include <string>

#include "scanner/escl_choice.hpp"
#include "scanner/soap_post.hpp"
#include "scanner/ws_scan_decide.hpp"
#include "scanner/ws_scan_device.hpp"
#include "scanner/ws_scan_image.hpp"
#include "scanner/ws_scan_request.hpp"
#include "scanner/ws_scan_url.hpp"

namespace kavrin::scanner {

namespace {

const std::string kCreateScanJobAction = std::string(kNsSca) + "/CreateScanJob";
const std::string kRetrieveImageAction = std::string(kNsSca) + "/RetrieveImage";
const std::string kCancelJobAction = std::string(kNsSca) + "/CancelJob";

// Waits while the device is busy: a status read every two seconds until it
// reads "Idle" or eight seconds have passed. Fails only when told to stop.
Status wait_while_busy(const ScannerInfo& scanner, const StopCheck& stop, Clock& clock) {
    const auto start = clock.now();
    while (busy_wait_goes_on(clock.now() - start)) {
        if (auto reason = stop.reason()) return *std::move(reason);
        clock.sleep_unless_cancelled(kBusyPollInterval, stop.cancel());
        // A failed status read only means another pause.
        const auto status = wsd_status(scanner);
        if (status && status->state == "Idle") break;
    }
    return ok_status();
}

// The job on the device from its creation on: pages, and CancelJob on failure.
class DeviceJob {
public:
    DeviceJob(HttpAgent& client, std::string url, WsdJob job)
        : client_(client), url_(std::move(url)), job_(std::move(job)) {}

    Result<std::uint32_t> retrieve_pages(const ScanOptions& options, const StopCheck& stop, const PageSink& sink) {
        std::uint32_t pages = 0;
        for (;;) {
            if (auto reason = stop.reason()) return fail(*std::move(reason));
            auto reply = soap_post(client_, url_,
                                   soap_envelope(url_, kRetrieveImageAction, retrieve_image_request(job_, pages + 1)));
            if (!reply) return fail(stop.reason().value_or(posting_failure_for_user(std::move(reply).error())));
            RetrieveStep step = decode_retrieve_reply(*reply, pages);
            if (std::holds_alternative<SourceEmpty>(step)) return pages;
            if (auto* error = std::get_if<Error>(&step)) return fail(std::move(*error));
            auto page = fit_a4(std::move(std::get<RetrievedPage>(step).image), options.dpi);
            if (auto delivered = sink(pages + 1, std::move(page)); !delivered) {
                return fail(std::move(delivered).error());
            }
            ++pages;
        }
    }

private:
    // Cancels the job on the device; what the device answers does not change
    // the failure. A client of its own: a cancel ends every request of the job's.
    Error fail(Error error) {
        HttpAgent stopper(kWsdStopTimeout);
        (void)soap_post(stopper, url_, soap_envelope(url_, kCancelJobAction, cancel_job_request(job_)));
        return error;
    }

    HttpAgent& client_;
    std::string url_;
    WsdJob job_;
};

}  // namespace

Result<SoapReply> create_scan_job(HttpAgent& client, std::string_view service_url, const ScanOptions& options,
                                  bool rotated_maximum) {
    return soap_post_once(client, service_url,
                          soap_envelope(service_url, kCreateScanJobAction, scan_ticket(options, rotated_maximum)));
}

namespace {

// The options with the resolution the device lists nearest to the one asked
// for: from its configuration when it was read, else from its record.
ScanOptions offered_options(const ScannerInfo& scanner, const Result<std::string>& configuration,
                            const ScanOptions& options) {
    ScannerInfo offered = scanner;
    if (configuration) apply_scanner_configuration(offered, *configuration);
    ScanOptions sent = options;
    sent.dpi = choose_record_resolution(options.dpi, offered.resolutions);
    return sent;
}

}  // namespace

Result<std::uint32_t> wsd_scan(const ScannerInfo& scanner, const ScanOptions& asked,
                               const std::atomic<bool>& cancel, const PageSink& sink, const JobControl& control) {
    const StopCheck stop(cancel, control);
    auto url = service_url(scanner.host, scanner.port, scanner.root);
    if (!url) return std::move(url).error();
    HttpAgent client(kWsdJobTimeout, &cancel);

    // Without the configuration the ticket keeps A4 upright.
    const auto configuration = get_scanner_elements(client, scanner, "ScannerConfiguration");
    const bool rotated = configuration && rotated_maximum(*configuration, asked.source);
    const ScanOptions options = offered_options(scanner, configuration, asked);
    if (control.note) {
        if (auto note = settings_note(asked, settings_as_asked(options))) control.note(std::move(*note));
    }

    auto reply = create_scan_job(client, *url, options, rotated);
    // A request ended by a cancel fails as the cancel.
    if (!reply) return stop.reason().value_or(posting_failure_for_user(std::move(reply).error()));
    if (is_busy_reply(*reply)) {
        if (auto waited = wait_while_busy(scanner, stop, control.clock); !waited) return std::move(waited).error();
        reply = create_scan_job(client, *url, options, rotated);
        if (!reply) return stop.reason().value_or(posting_failure_for_user(std::move(reply).error()));
    }
    auto job = decode_create_reply(*reply);
    if (!job) return std::move(job).error();

    DeviceJob device_job(client, *url, std::move(*job));
    return device_job.retrieve_pages(options, stop, sink);
}

}  // namespace kavrin::scanner
