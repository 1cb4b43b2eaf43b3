/*
 * Runs one scan through the WIA-style layer. wia_scan checks the resolution, opens the device and
 * its flatbed or feeder item, writes the scan properties and starts a download whose callbacks
 * land in WiaTransferSink. Each page arrives in a fresh MemoryStream from get_next_stream. At end
 * of stream the sink reads that stream back, requires a BMP, re-encodes it as JPEG and hands it to
 * the page sink with a 1-based number. A page error or a set cancel flag makes the callback return
 * S_FALSE, and decide_wia_outcome then turns the stored error, the cancel flag and the download's
 * HRESULT into a page count or an error.
 */
#include "scanner/wia/wia_client.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/image_codec.hpp"
#include "common/utf8.hpp"

namespace kavrin::scanner::wia {

namespace {

// Pages are stored as JPEG of this quality with colour at full resolution.
constexpr int kPageJpegQuality = 90;
// The stream of a page is read in pieces of this size.
constexpr std::size_t kStreamReadChunk = 256 * 1024;
// A4 in inches, as 32-bit floats: the extents are dpi times these, truncated.
constexpr float kA4WidthInches = 8.27f;
constexpr float kA4HeightInches = 11.69f;

constexpr std::string_view kCancelled = "Tarama iptal edildi.";
// The local layer (SANE, in the helper process) could not be reached.
constexpr std::string_view kLocalLayerNotOpened = "yerel tarayıcı katmanı (SANE) açılamadı";

// Wraps the layer's own text for an HRESULT failure in an Error with no further context.
Error windows_error(const HrFailure& failure) { return Error(hr_message(failure)); }

// Gives the trace text for a status: a fixed success word, or hr_trace of the failure.
std::string outcome_text(const HrStatus& status) { return status.ok() ? "başarılı" : hr_trace(status.failure()); }

// Writes one property and traces it.
Status write_property(WiaPropertyStorage& storage, PROPID id, const PropVariant& value, std::string_view shown) {
    // The write is traced before its outcome is checked, so refused writes appear in the trace
    // too, and the returned error names the property id.
    const HrStatus written = storage.write(id, value);
    wia_trace("özellik " + std::to_string(id) + " = " + std::string(shown) + ": " + outcome_text(written));
    if (written.ok()) return ok_status();
    return windows_error(written.failure()).context("tarayıcı ayarı " + std::to_string(id) + " yazılamadı");
}

// The mapping of download's outcome when no page error was stored and the
// scan was not cancelled.
Result<std::uint32_t> map_download(const HrStatus& download, std::uint32_t pages) {
    // Example: a feeder that raises PAPER_EMPTY after 3 pages yields 3, but the same code with 0
    // pages is an error. An unlisted failure after 2 pages yields the interrupted message with the
    // count 2 and the code in hex.
    const std::string received = std::to_string(pages);
    switch (download.code) {
        case WIA_ERROR_PAPER_JAM:
            return Error("Kağıt sıkıştı (" + received + " sayfa alındı).");
        case WIA_ERROR_PAPER_EMPTY:
            if (pages > 0) return pages;  // the feeder ran empty
            return Error("Besleyicide (ADF) kağıt yok.");
        case WIA_ERROR_OFFLINE:
            return Error("Tarayıcı kapalı ya da bağlı değil.");
        case WIA_ERROR_BUSY:
            return Error("Tarayıcı meşgul. Başka bir tarama sürüyor olabilir.");
        case WIA_ERROR_COVER_OPEN:
            return Error("Tarayıcının kapağı açık.");
        case E_TIMEOUT:
            if (pages > 0) return pages;  // drivers report an emptied feeder so
            return Error("Besleyicide (ADF) kağıt yok ya da tarayıcı yanıt vermedi.");
        default:
            break;
    }
    // Codes listed in the switch are handled above whatever their severity; any other success code
    // yields the pages received.
    if (download.ok()) return pages;
    const std::string detail = hr_message(download.failure()) + " (0x" + hr_hex(download.code) + ")";
    if (pages == 0) return Error("Tarama başlatılamadı: " + detail);
    return Error("Tarama yarıda kesildi (" + received + " sayfa alındı): " + detail);
}

// Keeps the opened root alive next to the child item and its storage, so all three last for the
// whole scan.
struct ScanItem {
    std::shared_ptr<WiaItem2> root;
    std::shared_ptr<WiaItem2> item;
    std::shared_ptr<WiaPropertyStorage> storage;
};

// Writes the properties of one scan in their fixed order; only a refused
// resolution ends the scan.
Status write_scan_properties(WiaPropertyStorage& storage, const ScanOptions& options) {
    // Except for resolution, each property write has its Status dropped: a driver that refuses
    // format, intent, depth, page size or handling still scans with its own values.
    const auto dpi = static_cast<std::int32_t>(options.dpi);
    const bool feeder = options.source == ScanSource::Feeder;
    (void)wia_write_guid(storage, WiaImgFmt_BMP);
    (void)wia_write_int(storage, WIA_IPS_CUR_INTENT,
                        options.color ? WIA_INTENT_IMAGE_TYPE_COLOR : WIA_INTENT_IMAGE_TYPE_GRAYSCALE);
    (void)wia_write_int(storage, WIA_IPA_DATATYPE, options.color ? WIA_DATA_COLOR : WIA_DATA_GRAYSCALE);
    (void)wia_write_int(storage, WIA_IPA_DEPTH, options.color ? 24 : 8);
    // X and Y resolution both get the same dpi; the first refusal returns dpi_error with the
    // driver's reason.
    for (PROPID resolution : {WIA_IPS_XRES, WIA_IPS_YRES})
        if (Status written = wia_write_int(storage, resolution, dpi); !written)
            return dpi_error(options.dpi, written.error());
    // When the driver refuses the A4 page size, the area is set by hand from the origin. At 300
    // dpi this gives 2481 by 3506, since 11.69f is stored just under 11.69.
    if (!wia_write_int(storage, WIA_IPS_PAGE_SIZE, WIA_PAGE_A4)) {
        (void)wia_write_int(storage, WIA_IPS_XPOS, 0);
        (void)wia_write_int(storage, WIA_IPS_YPOS, 0);
        (void)wia_write_int(storage, WIA_IPS_XEXTENT, static_cast<std::int32_t>(static_cast<float>(dpi) * kA4WidthInches));
        (void)wia_write_int(storage, WIA_IPS_YEXTENT,
                            static_cast<std::int32_t>(static_cast<float>(dpi) * kA4HeightInches));
    }
    // Only a feeder scan asks for all pages; the handling value is FLATBED for the glass, else
    // DUPLEX or FRONT_ONLY as options.duplex says.
    if (feeder) (void)wia_write_int(storage, WIA_IPS_PAGES, WIA_ALL_PAGES);
    (void)wia_write_int(storage, WIA_IPS_DOCUMENT_HANDLING_SELECT,
                        !feeder ? FLATBED : options.duplex ? DUPLEX : FRONT_ONLY);
    return ok_status();
}

// Opens the root, then the first item of the chosen category, then its property storage. A null
// storage from a successful call is turned into E_POINTER, so later code can dereference it.
Result<ScanItem> open_scan_item(const WiaConnect& connect, const ScannerInfo& scanner, const ScanOptions& options) {
    ScanItem opened;
    auto root = wia_open(connect, scanner.root);
    if (!root) return std::move(root).error();
    opened.root = std::move(root).value();
    wia_trace("cihaz açıldı");
    auto item = wia_find_item(*opened.root, options.source == ScanSource::Feeder);
    if (!item) return std::move(item).error();
    opened.item = std::move(item).value();
    wia_trace("giriş öğesi bulundu");
    auto storage = opened.item->property_storage();
    if (!storage) return windows_error(storage.failure()).context("tarama öğesi özellikleri");
    if (!storage.value()) return windows_error({E_POINTER, {}}).context("tarama öğesi özellikleri");
    opened.storage = std::move(storage).value();
    wia_trace("özellik deposu alındı");
    return opened;
}

}  // namespace

// Writes to stderr only when the variable is set, whatever its value; the variable is looked up on
// each call.
void wia_trace(std::string_view text) {
    if (std::getenv("KAVRIN_WIA_DEBUG") == nullptr) return;
    const std::string line = "[wia] " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Calls connect anew for each open. A successful but null manager or device is reported as
// E_POINTER, and the device error tells the user to check that scanimage -L lists the scanner.
Result<std::shared_ptr<WiaItem2>> wia_open(const WiaConnect& connect, std::string_view device_id) {
    auto manager = connect();
    if (!manager) return windows_error(manager.failure()).context(kLocalLayerNotOpened);
    if (!manager.value())
        return windows_error({E_POINTER, {}}).context(kLocalLayerNotOpened);
    auto root = manager.value()->create_device(0, device_id);
    if (!root || !root.value()) {
        const HrFailure failure = root ? HrFailure{E_POINTER, {}} : root.failure();
        return Error("Tarayıcı açılamadı (" + hr_message(failure) +
                     "). Cihaz açık ve kablosu bağlı olmalı; \"scanimage -L\" onu listelemeli.");
    }
    return std::move(root).value();
}

Result<std::shared_ptr<WiaItem2>> wia_find_item(WiaItem2& root, bool feeder) {
    // Takes the first non-null child in the feeder or flatbed category; an empty or all-null list
    // gives a message for that source.
    auto items = root.enum_child_items(feeder ? WIA_CATEGORY_FEEDER : WIA_CATEGORY_FLATBED);
    if (!items) return windows_error(items.failure()).context("tarayıcı öğeleri");
    for (auto& item : items.value())
        if (item) return std::move(item);
    return Error(feeder ? "Bu tarayıcının sürücüsü besleyici (ADF) sunmuyor." : "Tarayıcının cam yüzeyi bulunamadı.");
}

// A uint32 value is cast to int32, so values above INT32_MAX come back negative; a failed read or
// any other type gives nullopt.
std::optional<std::int32_t> wia_read_int(WiaPropertyStorage& storage, PROPID id) {
    auto value = storage.read(id);
    if (!value) return std::nullopt;
    if (const auto* v = std::get_if<std::int32_t>(&value.value())) return *v;
    if (const auto* v = std::get_if<std::uint32_t>(&value.value())) return static_cast<std::int32_t>(*v);
    return std::nullopt;
}

// A Bstr's text is passed through utf8_to_scalars and back to UTF-8; an Lpwstr is returned only
// when validate_utf8 accepts it; anything else gives nullopt.
std::optional<std::string> wia_read_string(WiaPropertyStorage& storage, PROPID id) {
    auto value = storage.read(id);
    if (!value) return std::nullopt;
    if (const auto* v = std::get_if<Bstr>(&value.value())) return scalars_to_utf8(utf8_to_scalars(v->text));
    if (const auto* v = std::get_if<Lpwstr>(&value.value()); v && validate_utf8(v->text)) return v->text;
    return std::nullopt;
}

Status wia_write_int(WiaPropertyStorage& storage, PROPID id, std::int32_t value) {
    return write_property(storage, id, value, std::to_string(value));
}

Status wia_write_guid(WiaPropertyStorage& storage, const Guid& guid) {
    return write_property(storage, WIA_IPA_FORMAT, guid, guid_text(guid));
}

// The message puts the requested dpi before the cause's text.
Error dpi_error(std::uint32_t dpi, const Error& cause) {
    return Error(std::to_string(dpi) + " DPI ayarlanamadı: " + cause.message());
}

Error image_decode_error(const Error& decoder) { return decoder.context("tarayıcıdan gelen görüntü çözülemedi"); }

// Each stream the download asks for replaces stream_ and is capped at kMaxPageStreamBytes; a
// stream not yet delivered is dropped along with it.
HrResult<std::shared_ptr<MemoryStream>> WiaTransferSink::get_next_stream(std::int32_t, std::string_view item_name,
                                                                         std::string_view) {
    wia_trace("yeni akış: " + std::string(item_name));
    stream_ = std::make_shared<MemoryStream>(kMaxPageStreamBytes);
    return stream_;
}

HRESULT WiaTransferSink::transfer_callback(std::int32_t, const WiaTransferParams& params) {
    wia_trace("geri çağrı: mesaj=" + std::to_string(params.message) + " %" + std::to_string(params.percent_complete) +
              " bayt=" + std::to_string(params.transferred_bytes) + " hr=0x" + hr_hex(params.error_status));
    // A set cancel flag answers S_FALSE to every callback, before any page is delivered.
    if (cancel_.load()) return S_FALSE;
    if (params.message != WIA_TRANSFER_MSG_END_OF_STREAM) return S_OK;
    // Taking stream_ out means a second end-of-stream without a new stream delivers nothing and
    // counts no page.
    std::shared_ptr<MemoryStream> stream = std::exchange(stream_, nullptr);
    if (!stream) return S_OK;
    // pages_ is raised before delivery, so the first page is number 1, and a page whose delivery
    // fails is still counted.
    ++pages_;
    if (Status delivered = deliver(*stream, pages_); !delivered) {
        // The failure is kept for decide_wia_outcome, and S_FALSE asks the download to stop.
        error_ = std::move(delivered).error();
        return S_FALSE;
    }
    return S_OK;
}

Status WiaTransferSink::deliver(MemoryStream& stream, std::uint32_t number) {
    // The stream was just written, so it is rewound before reading; the loop ends when a read
    // returns 0 bytes.
    if (HrStatus rewound = stream.seek_to_start(); !rewound.ok()) return windows_error(rewound.failure());
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> chunk(kStreamReadChunk);
    for (;;) {
        auto got = stream.read(chunk);
        if (!got) return Error("tarama verisi okunamadı: " + hr_message(got.failure()));
        if (got.value() == 0) break;
        // Same cap as the stream's own capacity, checked before each chunk is appended.
        if (bytes.size() + got.value() > kMaxPageStreamBytes)
            return Error("tarama verisi okunamadı: " + hr_message({E_OUTOFMEMORY, {}}));
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got.value()));
    }
    // write_scan_properties asks for BMP, so any other format is rejected before decoding.
    if (sniff_image_format(bytes) != ImageFormat::Bmp) return image_decode_error(Error("BMP dosya başlığı yok"));
    auto image = decode_image(bytes);
    if (!image) return image_decode_error(image.error());
    // The raw bytes are freed once decoded, so they are not held while the JPEG is encoded.
    bytes = {};
    auto jpeg = encode_jpeg(image->view(), kPageJpegQuality, JpegChroma::Full);
    if (!jpeg) return std::move(jpeg).error();
    // The decoded image is freed before the sink runs.
    image = RgbImage{};
    // The JPEG is copied into a fresh vector, and the sink's Status becomes the page's outcome.
    return sink_(number, std::vector<std::uint8_t>(jpeg->begin(), jpeg->end()));
}

// A stored page error wins over cancellation, and cancellation wins over the download's HRESULT,
// so a failed page is never reported as a plain cancel.
Result<std::uint32_t> decide_wia_outcome(std::optional<Error> stored, bool cancelled, const HrStatus& download,
                                         std::uint32_t pages) {
    if (stored) return std::move(*stored);
    if (cancelled) return Error(kCancelled);
    return map_download(download, pages);
}

// A dpi of 0 or above kMaxWiaDpi is refused before connect is called, so no device is opened for
// it.
Result<std::uint32_t> wia_scan(const ScannerInfo& scanner, const ScanOptions& options,
                               const std::atomic<bool>& cancel, const PageSink& sink, const WiaConnect& connect) {
    // Linux has no COM apartments to enter: the layer's objects belong to this thread for the scan.
    if (options.dpi == 0 || options.dpi > kMaxWiaDpi)
        return dpi_error(options.dpi, Error("çözünürlük 1 ile " + std::to_string(kMaxWiaDpi) + " arasında olmalı"));
    auto opened = open_scan_item(connect, scanner, options);
    if (!opened) return std::move(opened).error();
    if (Status written = write_scan_properties(*opened->storage, options); !written) return std::move(written).error();
    wia_trace("özellikler yazıldı");
    auto transfer = opened->item->transfer();
    if (!transfer || !transfer.value()) {
        const HrFailure failure = transfer ? HrFailure{E_POINTER, {}} : transfer.failure();
        return windows_error(failure).context("tarayıcının SANE sürücüsü görüntü aktarımı sunmuyor");
    }
    // The sink holds references to cancel and sink, so it must not outlive this call; its page
    // count and error are read after download returns.
    WiaTransferSink callback(cancel, sink);
    wia_trace("Download başlıyor");
    const HrStatus download = transfer.value()->download(0, callback);
    wia_trace("Download bitti: " + outcome_text(download));
    // cancel is read again after the download, so a late cancel still overrides the download
    // result when no page error is stored.
    return decide_wia_outcome(callback.take_error(), cancel.load(), download, callback.pages());
}

}  // namespace kavrin::scanner::wia
