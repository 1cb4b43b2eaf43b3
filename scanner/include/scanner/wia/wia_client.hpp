#pragma once
// The WIA client: opening a local device by its id, finding its feeder or
// flatbed item, reading and writing item properties, the transfer callback
// that turns each page's BMP stream into a JPEG page for a PageSink, and the
// acquisition itself with its mapping of WIA's outcome codes to the user's
// messages. With KAVRIN_WIA_DEBUG present in the environment, every step is
// traced on the standard error stream.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "scanner/records.hpp"
#include "scanner/wia/sane_wia.hpp"
#include "scanner/wia/wia_device.hpp"

namespace kavrin::scanner::wia {

// Writes "[wia] {text}" when KAVRIN_WIA_DEBUG is present (looked up anew each time).
void wia_trace(std::string_view text);

Result<std::shared_ptr<WiaItem2>> wia_open(const WiaConnect& connect, std::string_view device_id);
Result<std::shared_ptr<WiaItem2>> wia_find_item(WiaItem2& root, bool feeder);
std::optional<std::int32_t> wia_read_int(WiaPropertyStorage& storage, PROPID id);
std::optional<std::string> wia_read_string(WiaPropertyStorage& storage, PROPID id);
Status wia_write_int(WiaPropertyStorage& storage, PROPID id, std::int32_t value);
// Writes WIA_IPA_FORMAT.
Status wia_write_guid(WiaPropertyStorage& storage, const Guid& guid);

// "{dpi} DPI ayarlanamadı: {cause}"
Error dpi_error(std::uint32_t dpi, const Error& cause);
// "tarayıcıdan gelen görüntü çözülemedi", the decoder's error behind it.
Error image_decode_error(const Error& decoder);

// The largest resolution a scan may ask for, the highest optical resolution of
// flatbed scanners. An A4 page is refused long before it (it exceeds the
// decoder's pixel limit above about 1000 dpi), but checking the dpi first
// keeps the extents' arithmetic and the 32-bit property values from overflow.
inline constexpr std::uint32_t kMaxWiaDpi = 9600;

// The stream of one page may hold at most this much: a BMP of the largest
// decodable page with room to spare.
inline constexpr std::size_t kMaxPageStreamBytes = 512u * 1024 * 1024;

// Receives the pages of one transfer: each end of stream is one page, decoded
// from BMP, encoded as JPEG and handed to the sink. Its fields are touched
// only on the transfer's thread.
class WiaTransferSink final : public WiaTransferCallback {
public:
    WiaTransferSink(const std::atomic<bool>& cancel, const PageSink& sink) : cancel_(cancel), sink_(sink) {}

    HRESULT transfer_callback(std::int32_t flags, const WiaTransferParams& params) override;
    HrResult<std::shared_ptr<MemoryStream>> get_next_stream(std::int32_t flags, std::string_view item_name,
                                                            std::string_view full_item_name) override;

    std::uint32_t pages() const { return pages_; }
    std::optional<Error> take_error() { return std::exchange(error_, std::nullopt); }

private:
    Status deliver(MemoryStream& stream, std::uint32_t number);

    std::shared_ptr<MemoryStream> stream_;
    std::uint32_t pages_ = 0;
    std::optional<Error> error_;
    const std::atomic<bool>& cancel_;
    const PageSink& sink_;
};

// How a transfer ended, decided in this order: the sink's stored error, the
// cancel flag, then the outcome of download by WIA's table. A failure not in
// the table after at least one page is still an error (the pages stay with
// the sink): a device fault mid-stack must not read as a complete stack.
Result<std::uint32_t> decide_wia_outcome(std::optional<Error> stored, bool cancelled, const HrStatus& download,
                                         std::uint32_t pages);

// Scans `scanner` (its root holds the device id) into `sink`; returns the
// number of pages seen. The caller keeps `cancel` and `sink` alive for the call.
Result<std::uint32_t> wia_scan(const ScannerInfo& scanner, const ScanOptions& options,
                               const std::atomic<bool>& cancel, const PageSink& sink,
                               const WiaConnect& connect = local_devices());

}  // namespace kavrin::scanner::wia
