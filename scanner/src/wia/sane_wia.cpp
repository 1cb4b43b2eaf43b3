/*
 * Presents local SANE devices through a WIA 2 style interface of device manager, items, property
 * storages and transfer. Listing and opening start SaneLink helpers under one process-wide timed
 * lock. An opened device lives in a SaneDevice shared by its root item, scan items, storages and
 * transfers, so its helper lasts as long as any of them. Property writes on a scan item become
 * SANE option settings at once, except the page count and duplex choice, which are kept in an
 * ItemSettings shared by that item's storages and transfers. A transfer picks the source, reads
 * frames page by page and writes each one as a BMP to the callback's stream.
 */
#include "scanner/wia/sane_wia.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include "scanner/wia/sane_frame.hpp"
#include "helper/sane_local.hpp"
#include "wia/sane_link.hpp"

namespace kavrin::scanner::wia {

namespace {

// A4 in millimetres, the page WIA_PAGE_A4 selects.
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
// Turns WIA positions, which are in pixels at the current resolution, into the millimetres the
// SANE geometry options are compared with here.
constexpr double kMmPerInch = 25.4;
// The highest resolution a SANE fixed-point option can hold (16.16 bits).
constexpr std::int32_t kMaxSaneResolution = 32767;
// How often the callback hears of a frame's progress.
constexpr std::size_t kProgressEvery = 4 * 1024 * 1024;

// Each byte goes through unsigned char before tolower, so bytes above 127 do not reach it as
// negative values; the comparison is byte by byte.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The HRESULT for a SANE status, with no text of its own.
HrFailure sane_failure(std::int32_t status) { return {hresult_of_sane_status(status), {}}; }

// Properties read from a fixed table; writes are refused.
class FixedStorage final : public WiaPropertyStorage {
public:
    explicit FixedStorage(std::map<PROPID, PropVariant> values) : values_(std::move(values)) {}
    HrResult<PropVariant> read(PROPID id) override {
        const auto found = values_.find(id);
        // An unknown property reads as Empty rather than failing.
        return found == values_.end() ? PropVariant{Empty{}} : found->second;
    }
    // Every write is refused with E_ACCESSDENIED.
    HrStatus write(PROPID, const PropVariant&) override { return {E_ACCESSDENIED}; }

private:
    std::map<PROPID, PropVariant> values_;
};

// Held around device listing and opening: SANE backends are not required to
// allow these at once, and two helpers would reach for the same devices.
// A listing waits for it within its own limit.
std::timed_mutex& device_lock() {
    // A function-local static, built once on first use; it is timed so a listing can give up at
    // its deadline.
    static std::timed_mutex lock;
    return lock;
}

// One open SANE device in its helper, with the options as the helper last
// read them; the helper ends with the device's last reference.
class SaneDevice {
public:
    // options_ is indexed the same way as the device's SANE options, so a position in it is the
    // index sent to the helper.
    SaneDevice(std::unique_ptr<SaneLink> link, std::string name, std::vector<helper::SaneOption> options)
        : link_(std::move(link)), name_(std::move(name)), options_(std::move(options)) {}

    SaneLink& link() { return *link_; }
    const std::string& name() const { return name_; }

    // The index and descriptor of the active option `name`, or none.
    std::optional<std::pair<std::int32_t, const helper::SaneOption*>> option(std::string_view name) const {
        // Index 0 is skipped: in SANE it is the option that holds the count of options.
        for (std::size_t index = 1; index < options_.size(); ++index) {
            const helper::SaneOption& d = options_[index];
            // The first option with the name decides; if it is inactive the result is none,
            // without looking further.
            if (name != d.name) continue;
            if (!SANE_OPTION_IS_ACTIVE(d.cap)) return std::nullopt;
            return std::pair{static_cast<std::int32_t>(index), &d};
        }
        return std::nullopt;
    }

    std::vector<std::string> string_choices(std::string_view name) const {
        const auto found = option(name);
        // Only string options constrained to a list have choices; any other option, or a missing
        // one, gives an empty list, which sources_of reads as having no source option.
        if (!found || found->second->type != SANE_TYPE_STRING ||
            found->second->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return {};
        return found->second->strings;
    }

    HrStatus set_string(std::string_view name, std::string_view value) {
        const auto found = option(name);
        if (!found) return {E_INVALIDARG};
        const auto& [index, d] = *found;
        // The value must fit with its terminating NUL: an option of size 8 takes at most 7
        // characters.
        if (d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size < 1 ||
            value.size() >= static_cast<std::size_t>(d->size))
            return {E_INVALIDARG};
        // A list value must match exactly, case included, so set_mode first looks up the device's
        // own spelling.
        if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST &&
            std::find(d->strings.begin(), d->strings.end(), value) == d->strings.end())
            return {E_INVALIDARG};
        // The buffer is the option's full size and zero-filled, so everything after the value is
        // NUL.
        std::string buffer(static_cast<std::size_t>(d->size), '\0');
        std::copy(value.begin(), value.end(), buffer.begin());
        return control(index, std::move(buffer));
    }

    // The range of a numeric option in its own unit, or none.
    std::optional<std::pair<double, double>> range(std::string_view name) const {
        const auto found = option(name);
        // Only range-constrained options have a range; word-list options give none.
        if (!found || found->second->constraint_type != SANE_CONSTRAINT_RANGE) return std::nullopt;
        const helper::SaneOption& d = *found->second;
        // The bounds are raw SANE words; a fixed-point bound is converted to double and an integer
        // one kept as it is.
        return std::pair{to_double(d.type, d.range_min), to_double(d.type, d.range_max)};
    }

    std::optional<double> number(std::string_view name) const {
        const auto found = option(name);
        // Only single-word options whose current value is exactly one word are read.
        if (!found || found->second->size != sizeof(SANE_Word) || !found->second->value ||
            found->second->value->size() != sizeof(SANE_Word))
            return std::nullopt;
        SANE_Word word = 0;
        std::memcpy(&word, found->second->value->data(), sizeof word);
        return to_double(found->second->type, word);
    }

    // Sets an integer or fixed-point option; a value outside its constraint is refused.
    HrStatus set_number(std::string_view name, double value) {
        const auto found = option(name);
        if (!found) return {E_INVALIDARG};
        const auto& [index, d] = *found;
        // Values above 32767 in size are refused, which keeps SANE_FIX, a multiplication by 65536,
        // inside a 32-bit word.
        if ((d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word) ||
            !SANE_OPTION_IS_SETTABLE(d->cap) || !std::isfinite(value) || std::fabs(value) > kMaxSaneResolution)
            return {E_INVALIDARG};
        // 297.0 as fixed point is 297 * 65536 = 19464192; an integer option is rounded to the
        // nearest value, so 299.6 becomes 300.
        SANE_Word word = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
        // The range is checked in words, before anything is sent; any quantization step the range
        // has is not checked here.
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && (word < d->range_min || word > d->range_max))
            return {E_INVALIDARG};
        // A word-list option takes only a word that is exactly in the list.
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST &&
            std::find(d->words.begin(), d->words.end(), word) == d->words.end())
            return {E_INVALIDARG};
        std::string buffer(sizeof word, '\0');
        std::memcpy(buffer.data(), &word, sizeof word);
        return control(index, std::move(buffer));
    }

private:
    static double to_double(std::int32_t type, SANE_Word word) {
        // SANE_UNFIX divides by 65536, so 19464192 reads back as 297.0.
        return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
    }

    // Sets the option in the helper, which answers with every option as it now is.
    HrStatus control(std::int32_t index, std::string value) {
        // A link failure has already killed the helper, and options_ keeps its earlier values.
        auto reply = link_->set_option(index, std::move(value));
        if (!reply) return reply.failure();
        // Options are replaced before the status is checked, because setting one option can change
        // other options' activity and constraints even when SANE does not report success.
        options_ = std::move(reply->options);
        if (reply->status != SANE_STATUS_GOOD) return sane_failure(reply->status);
        return {};
    }

    std::unique_ptr<SaneLink> link_;
    std::string name_;
    std::vector<helper::SaneOption> options_;
};

struct Sources {
    // The first value of each kind in the device's list is kept; later ones of the same kind are
    // ignored.
    std::optional<std::string> flatbed, feeder, duplex;
    bool listed = false;  // the device has a source option at all
};

Sources sources_of(const SaneDevice& device) {
    Sources sources;
    // A device without an active list-constrained source option leaves every source empty and
    // listed false.
    for (const std::string& value : device.string_choices(SANE_NAME_SCAN_SOURCE)) {
        sources.listed = true;
        switch (classify_source(value)) {
            case SourceKind::Flatbed:
                if (!sources.flatbed) sources.flatbed = value;
                break;
            case SourceKind::Feeder:
                if (!sources.feeder) sources.feeder = value;
                break;
            case SourceKind::FeederDuplex:
                if (!sources.duplex) sources.duplex = value;
                break;
            case SourceKind::Other:
                break;
        }
    }
    return sources;
}

// A plain feeder or a duplex feeder both count as having a feeder.
bool has_feeder(const Sources& s) { return s.feeder || s.duplex; }
// A device whose sources name neither a feeder nor a flatbed scans from its default, taken as a flatbed.
bool has_flatbed(const Sources& s) { return s.flatbed || !has_feeder(s); }

enum class ItemKind { Flatbed, Feeder };

// What the properties of one scan item chose; applied to SANE options as they are written.
struct ItemSettings {
    // Stays 0 until a resolution is set successfully through the item; after that it drives
    // property reads, position conversion and the BMP's dpi.
    std::int32_t resolution = 0;  // 0: the device's own
    bool duplex = false;
    // Only a feeder item can change this; in download a count of 0 or below sets no page limit.
    std::int32_t pages = WIA_ALL_PAGES;
};

std::optional<std::int32_t> as_int(const PropVariant& value) {
    // Signed and unsigned 32-bit values are both accepted; an unsigned value above INT32_MAX is
    // not.
    if (const auto* v = std::get_if<std::int32_t>(&value)) return *v;
    if (const auto* v = std::get_if<std::uint32_t>(&value); v && *v <= INT32_MAX) return static_cast<std::int32_t>(*v);
    return std::nullopt;
}

class SaneItemStorage final : public WiaPropertyStorage {
public:
    // settings is the same object the item's transfers use, so writes here shape the next
    // download.
    SaneItemStorage(std::shared_ptr<SaneDevice> device, ItemKind kind, std::shared_ptr<ItemSettings> settings)
        : device_(std::move(device)), kind_(kind), settings_(std::move(settings)) {}

    HrResult<PropVariant> read(PROPID id) override {
        // Only resolution and page count can be read; every other property reads as Empty.
        switch (id) {
            case WIA_IPS_XRES:
            case WIA_IPS_YRES:
                // X and Y read the same value, because only one resolution is remembered.
                return PropVariant{resolution()};
            case WIA_IPS_PAGES:
                return PropVariant{settings_->pages};
            default:
                return PropVariant{Empty{}};
        }
    }

    HrStatus write(PROPID id, const PropVariant& value) override {
        // Only BMP is accepted as a format; nothing is stored, since transfers always produce BMP.
        if (id == WIA_IPA_FORMAT) {
            const auto* guid = std::get_if<Guid>(&value);
            return guid && *guid == WiaImgFmt_BMP ? HrStatus{} : HrStatus{E_INVALIDARG};
        }
        const auto number = as_int(value);
        // Every property other than the format needs an integer value.
        if (!number) return {E_INVALIDARG};
        const std::int32_t v = *number;
        switch (id) {
            // Intent and data type both map onto SANE's scan mode, colour or gray.
            case WIA_IPS_CUR_INTENT:
                if (v != WIA_INTENT_IMAGE_TYPE_COLOR && v != WIA_INTENT_IMAGE_TYPE_GRAYSCALE) return {E_INVALIDARG};
                return set_mode(v == WIA_INTENT_IMAGE_TYPE_COLOR);
            case WIA_IPA_DATATYPE:
                if (v != WIA_DATA_COLOR && v != WIA_DATA_GRAYSCALE) return {E_INVALIDARG};
                return set_mode(v == WIA_DATA_COLOR);
            case WIA_IPA_DEPTH:
                // 24 and 8 are both accepted, and SANE's bit depth is set to 8 either way, so each
                // colour channel has 8 bits.
                if (v != 24 && v != 8) return {E_INVALIDARG};
                // A device without a bit depth option accepts either value without any change.
                if (!device_->option(SANE_NAME_BIT_DEPTH)) return {};  // the device has one depth only
                return device_->set_number(SANE_NAME_BIT_DEPTH, 8);
            case WIA_IPS_XRES:
            case WIA_IPS_YRES:
                return set_resolution(id, v);
            case WIA_IPS_PAGE_SIZE:
                return set_a4(v);
            case WIA_IPS_XPOS:
                // A position is a pixel count converted to millimetres at the current resolution.
                return set_edge(SANE_NAME_SCAN_TL_X, v);
            case WIA_IPS_YPOS:
                return set_edge(SANE_NAME_SCAN_TL_Y, v);
            case WIA_IPS_XEXTENT:
                return set_extent(SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X, v);
            case WIA_IPS_YEXTENT:
                return set_extent(SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y, v);
            case WIA_IPS_PAGES:
                // A page count applies only to feeder items and may not be negative.
                if (v < 0 || kind_ != ItemKind::Feeder) return {E_INVALIDARG};
                settings_->pages = v;
                return {};
            case WIA_IPS_DOCUMENT_HANDLING_SELECT:
                return select_handling(v);
            default:
                return {E_INVALIDARG};
        }
    }

private:
    std::int32_t resolution() const {
        // A resolution set through this item takes priority; otherwise the device's current scan
        // resolution is truncated, and 0 is used when it cannot be read.
        if (settings_->resolution > 0) return settings_->resolution;
        return static_cast<std::int32_t>(device_->number(SANE_NAME_SCAN_RESOLUTION).value_or(0));
    }

    HrStatus set_mode(bool color) {
        // The mode is matched without regard to case, and the device's own spelling is the one
        // sent; no match is E_INVALIDARG.
        const std::vector<std::string> modes = device_->string_choices(SANE_NAME_SCAN_MODE);
        const std::string wanted = color ? SANE_VALUE_SCAN_MODE_COLOR : SANE_VALUE_SCAN_MODE_GRAY;
        for (const std::string& mode : modes)
            if (lower(mode) == lower(wanted)) return device_->set_string(SANE_NAME_SCAN_MODE, mode);
        return {E_INVALIDARG};
    }

    HrStatus set_resolution(PROPID id, std::int32_t dpi) {
        if (dpi < 1 || dpi > kMaxSaneResolution) return {E_INVALIDARG};
        // A device with a separate X resolution option has X and Y set one by one; otherwise the
        // common resolution option serves both properties.
        const bool separate = device_->option(SANE_NAME_SCAN_X_RESOLUTION).has_value();
        const char* name = !separate ? SANE_NAME_SCAN_RESOLUTION
                           : id == WIA_IPS_XRES ? SANE_NAME_SCAN_X_RESOLUTION
                                                : SANE_NAME_SCAN_Y_RESOLUTION;
        HrStatus status = device_->set_number(name, dpi);
        // Only the last value set is remembered, so after different X and Y the later one drives
        // conversions and the BMP's dpi.
        if (status.ok()) settings_->resolution = dpi;
        return status;
    }

    // A4 when the device's bed holds it; otherwise refused, so that the
    // caller asks for the largest area by position and extent.
    HrStatus set_a4(std::int32_t size) {
        // A4 is the only page size accepted.
        if (size != WIA_PAGE_A4) return {E_INVALIDARG};
        const auto width = device_->range(SANE_NAME_SCAN_BR_X);
        const auto height = device_->range(SANE_NAME_SCAN_BR_Y);
        // The bottom-right maxima must reach at least 210 and 297 for A4 to be set.
        if (!width || !height || width->second < kA4WidthMm || height->second < kA4HeightMm) return {E_INVALIDARG};
        // The four corners are set in order, stopping at the first failure and leaving the corners
        // before it already set.
        for (auto [name, value] : {std::pair{SANE_NAME_SCAN_TL_X, 0.0}, std::pair{SANE_NAME_SCAN_TL_Y, 0.0},
                                   std::pair{SANE_NAME_SCAN_BR_X, kA4WidthMm},
                                   std::pair{SANE_NAME_SCAN_BR_Y, kA4HeightMm}})
            if (HrStatus status = device_->set_number(name, value); !status.ok()) return status;
        return {};
    }

    std::optional<double> pixels_to_mm(std::int32_t pixels) const {
        const std::int32_t dpi = resolution();
        // With no resolution known, or a negative pixel count, no conversion is possible and the
        // write is refused.
        if (dpi <= 0 || pixels < 0) return std::nullopt;
        // 1200 pixels at 300 dpi give 1200 * 25.4 / 300 = 101.6 mm.
        return pixels * kMmPerInch / dpi;
    }

    HrStatus set_edge(const char* name, std::int32_t pixels) {
        const auto mm = pixels_to_mm(pixels);
        if (!mm) return {E_INVALIDARG};
        return device_->set_number(name, *mm);
    }

    // The far edge at start + extent, held within the bed.
    HrStatus set_extent(const char* start_name, const char* end_name, std::int32_t pixels) {
        const auto mm = pixels_to_mm(pixels);
        const auto bed = device_->range(end_name);
        if (!mm || !bed) return {E_INVALIDARG};
        // The far edge is the current start plus the extent, clamped to the bed. For example, a
        // start of 10 mm plus 2480 pixels at 300 dpi (210 mm) gives 220, which becomes 215.9 on a
        // bed whose maximum is 215.9. Set the position before the extent.
        const double end = std::clamp(device_->number(start_name).value_or(0.0) + *mm, bed->first, bed->second);
        return device_->set_number(end_name, end);
    }

    HrStatus select_handling(std::int32_t bits) {
        const Sources sources = sources_of(*device_);
        // A flatbed item accepts only the exact FLATBED value.
        if (kind_ == ItemKind::Flatbed) return bits == FLATBED ? HrStatus{} : HrStatus{E_INVALIDARG};
        // Duplex can be chosen only when the device has a duplex source; other bits are not
        // checked.
        if ((bits & DUPLEX) != 0 && !sources.duplex) return {E_INVALIDARG};
        settings_->duplex = (bits & DUPLEX) != 0;
        return {};
    }

    std::shared_ptr<SaneDevice> device_;
    ItemKind kind_;
    std::shared_ptr<ItemSettings> settings_;
};

class SaneTransfer final : public WiaTransfer {
public:
    SaneTransfer(std::shared_ptr<SaneDevice> device, ItemKind kind, std::shared_ptr<ItemSettings> settings,
                 SaneLayerOptions options)
        : device_(std::move(device)), kind_(kind), settings_(std::move(settings)), options_(options) {}

    HrStatus download(std::int32_t, WiaTransferCallback& callback) override {
        if (HrStatus chosen = choose_source(); !chosen.ok()) return chosen;
        SaneLink& link = device_->link();
        std::uint32_t pages = 0;
        for (;;) {
            // A flatbed gives one page. A feeder with pages set stops once that count is reached:
            // with pages 2, the first pass has 1 >= 2 false and the second has 2 >= 2 true.
            const bool last_wanted = kind_ == ItemKind::Flatbed ||
                                     (settings_->pages > 0 && pages + 1 >= static_cast<std::uint32_t>(settings_->pages));
            // The callback may refuse a new page with S_FALSE, which ends the batch and is
            // returned as it is.
            if (callback.transfer_callback(0, {WIA_TRANSFER_MSG_NEW_PAGE, 0, 0, S_OK}) == S_FALSE)
                return end({S_FALSE});
            auto started = link.start_frame();
            // A failed start has already killed the helper, so there is nothing left to cancel.
            if (!started) return started.failure();
            // A feeder that runs out of paper after at least one page ends the batch normally; out
            // of paper on the first page is an error.
            if (started->status == SANE_STATUS_NO_DOCS && kind_ == ItemKind::Feeder && pages > 0) break;
            if (started->status != SANE_STATUS_GOOD) return end(sane_failure(started->status));
            HrStatus page = transfer_page(callback, *started, pages + 1);
            // A failed page, or S_FALSE from the callback during it, ends the batch with that
            // outcome.
            if (!page.ok() || page.code == S_FALSE) return end(page);
            ++pages;
            if (last_wanted) break;
        }
        // The batch is cancelled even after success, so the backend lets go of the device before
        // the end of transfer is reported.
        link.cancel();
        // S_FALSE from the final message is passed on; any other answer gives S_OK.
        return {callback.transfer_callback(0, {WIA_TRANSFER_MSG_END_OF_TRANSFER, 100, 0, S_OK}) == S_FALSE ? S_FALSE
                                                                                                            : S_OK};
    }

private:
    // Ends the frame or the batch in the helper (a helper that does not
    // answer is killed) and gives the outcome.
    HrStatus end(HrStatus outcome) {
        // Cancels through the device's shared link, so the helper is killed if it does not confirm
        // in time.
        device_->link().cancel();
        return outcome;
    }

    HrStatus choose_source() {
        const Sources sources = sources_of(*device_);
        std::optional<std::string> value;
        if (kind_ == ItemKind::Flatbed) value = sources.flatbed;
        else value = settings_->duplex && sources.duplex ? sources.duplex : sources.feeder ? sources.feeder : sources.duplex;
        // With no matching source, a feeder on a device that lists sources is refused; otherwise
        // the scan uses the device's current source without changing it.
        if (!value) return sources.listed && kind_ == ItemKind::Feeder ? HrStatus{E_INVALIDARG} : HrStatus{};
        return device_->set_string(SANE_NAME_SCAN_SOURCE, *value);
    }

    // Reads one started frame into a BMP stream and hands it to the callback.
    // The sizes the backend declared are checked before anything is
    // allocated; the data the helper sends is taken up to them.
    HrStatus transfer_page(WiaTransferCallback& callback, const helper::SaneFrameStart& started, std::uint32_t number) {
        // Aggregate initialization follows FrameParameters' member order, so these fields must
        // stay in that order.
        auto layout = frame_layout({started.format, started.last_frame, started.bytes_per_line,
                                    started.pixels_per_line, started.lines, started.depth});
        if (!layout) return layout.failure();
        const std::size_t limit = frame_byte_limit(*layout);
        std::vector<std::uint8_t> frame;
        // The whole limit is reserved only when the length is known; an unknown length starts at
        // one chunk and grows as data arrives.
        frame.reserve(layout->lines ? limit : helper::kFrameChunkBytes);
        std::size_t reported = 0;
        std::size_t excess = 0;  // bytes past the declared frame, read and dropped until its end
        for (;;) {
            auto piece = device_->link().next_piece();
            if (!piece) return piece.failure();
            if (piece->end && piece->status == SANE_STATUS_GOOD) break;
            if (piece->end) return sane_failure(piece->status);
            const std::string& got = piece->data;
            // Only what still fits under the limit is kept; frame never grows past the limit, so
            // the subtraction cannot wrap.
            const auto take = std::min<std::size_t>(got.size(), limit - frame.size());
            frame.insert(frame.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(take));
            excess += got.size() - take;
            // Surplus data is read and dropped so the frame can end, but more surplus than the
            // limit itself ends the page with an error.
            if (excess > limit) return {E_INVALIDARG, "tarayıcıdan gelen görüntü çok büyük"};
            // Progress is sent at most once every 4 MiB and counted against the limit; for an
            // unknown length that limit is a cap, so the percentage can stay low.
            if (frame.size() - reported >= kProgressEvery) {
                reported = frame.size();
                const auto percent = static_cast<std::int32_t>(reported * 100 / limit);
                if (callback.transfer_callback(0, {WIA_TRANSFER_MSG_STATUS, percent, reported, S_OK}) == S_FALSE)
                    return {S_FALSE};
            }
        }
        // The dpi is the resolution set through the item, or 0 when none was set; 0 gives the BMP
        // no density.
        auto bmp = frame_to_bmp(*layout, frame, static_cast<std::uint32_t>(std::max(settings_->resolution, 0)));
        if (!bmp) return bmp.failure();
        // The raw frame is released before the stream is written, so raw data and BMP are not both
        // held during the write.
        frame = {};
        const std::string item = kind_ == ItemKind::Feeder ? "Feeder" : "Flatbed";
        // Each stream is named after the device and the item, with the page number counted from 1,
        // such as the device name, a backslash and "Feeder 2".
        auto stream = callback.get_next_stream(0, item, device_->name() + "\\" + item + " " + std::to_string(number));
        if (!stream) return stream.failure();
        if (HrStatus written = (*stream)->write(*bmp); !written.ok()) return written;
        const std::size_t bytes = bmp->size();
        bmp = std::vector<std::uint8_t>{};
        // The callback's answer becomes the page's status; S_FALSE there makes download stop.
        return {callback.transfer_callback(0, {WIA_TRANSFER_MSG_END_OF_STREAM, 100, bytes, S_OK})};
    }

    std::shared_ptr<SaneDevice> device_;
    ItemKind kind_;
    std::shared_ptr<ItemSettings> settings_;
    SaneLayerOptions options_;
};

class SaneScanItem final : public WiaItem2 {
public:
    // Each scan item makes its own settings, shared by every storage and transfer it hands out.
    SaneScanItem(std::shared_ptr<SaneDevice> device, ItemKind kind, SaneLayerOptions options)
        : device_(std::move(device)), kind_(kind), settings_(std::make_shared<ItemSettings>()), options_(options) {}
    HrResult<std::vector<std::shared_ptr<WiaItem2>>> enum_child_items(const Guid&) override {
        // Scan items have no children.
        return std::vector<std::shared_ptr<WiaItem2>>{};
    }
    HrResult<std::shared_ptr<WiaPropertyStorage>> property_storage() override {
        // Each call makes a new storage, but all of them share the same device and settings.
        return std::shared_ptr<WiaPropertyStorage>(std::make_shared<SaneItemStorage>(device_, kind_, settings_));
    }
    HrResult<std::shared_ptr<WiaTransfer>> transfer() override {
        return std::shared_ptr<WiaTransfer>(std::make_shared<SaneTransfer>(device_, kind_, settings_, options_));
    }

private:
    std::shared_ptr<SaneDevice> device_;
    ItemKind kind_;
    std::shared_ptr<ItemSettings> settings_;
    SaneLayerOptions options_;
};

struct ListedDevice {
    std::string name, label, type;
};

class SaneRootItem final : public WiaItem2 {
public:
    SaneRootItem(std::shared_ptr<SaneDevice> device, std::string label, SaneLayerOptions options)
        : device_(std::move(device)), label_(std::move(label)), options_(options) {}
    HrResult<std::vector<std::shared_ptr<WiaItem2>>> enum_child_items(const Guid& category) override {
        const Sources sources = sources_of(*device_);
        std::vector<std::shared_ptr<WiaItem2>> items;
        // A feeder item exists when a plain or duplex feeder source exists; a flatbed item exists
        // when a flatbed source exists or when no feeder source does.
        if (category == WIA_CATEGORY_FEEDER && has_feeder(sources))
            items.push_back(std::make_shared<SaneScanItem>(device_, ItemKind::Feeder, options_));
        if (category == WIA_CATEGORY_FLATBED && has_flatbed(sources))
            items.push_back(std::make_shared<SaneScanItem>(device_, ItemKind::Flatbed, options_));
        return items;
    }
    HrResult<std::shared_ptr<WiaPropertyStorage>> property_storage() override {
        const Sources sources = sources_of(*device_);
        const std::int32_t capabilities =
            (has_feeder(sources) ? FEED : 0) | (has_flatbed(sources) ? FLAT : 0) | (sources.duplex ? DUP : 0);
        return std::shared_ptr<WiaPropertyStorage>(std::make_shared<FixedStorage>(std::map<PROPID, PropVariant>{
            {WIA_DIP_DEV_ID, Bstr{device_->name()}},
            {WIA_DIP_DEV_NAME, Bstr{label_}},
            {WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES, capabilities},
        }));
    }
    // The root item cannot transfer; only its scan items can.
    HrResult<std::shared_ptr<WiaTransfer>> transfer() override { return HrFailure{E_NOTIMPL, {}}; }

private:
    std::shared_ptr<SaneDevice> device_;
    std::string label_;
    SaneLayerOptions options_;
};

// The names of the devices listed so far in this process, by device name;
// guarded by device_lock. Opening a device names it from here rather than
// listing every backend's devices again.
std::map<std::string, std::string>& listed_labels() {
    // A function-local static, so every manager in the process shares the labels.
    static std::map<std::string, std::string> labels;
    return labels;
}

std::string label_of(const helper::SaneDeviceEntry& device) {
    std::string label = device.vendor;
    // Vendor and model are joined with one space; when both are empty the device name is the
    // label.
    if (!device.model.empty()) label += (label.empty() ? "" : " ") + device.model;
    return label.empty() ? device.name : label;
}

class SaneDevMgr final : public WiaDevMgr2 {
public:
    explicit SaneDevMgr(SaneLayerOptions options) : options_(std::move(options)) {}

    HrResult<std::shared_ptr<WiaItem2>> create_device(std::int32_t, std::string_view device_id) override {
        // An empty ID or a network device is answered with no device available.
        if (device_id.empty() || is_network_device(device_id))
            return HrFailure{WIA_S_NO_DEVICE_AVAILABLE, {}};
        const std::string name(device_id);
        std::string label = name;
        std::unique_ptr<SaneLink> link;
        std::vector<helper::SaneOption> options;
        {
            // Opening waits for the lock without a time limit, unlike listing.
            std::lock_guard guard(device_lock());
            // The label comes from an earlier listing when there was one; otherwise it is the
            // device name.
            if (const auto found = listed_labels().find(name); found != listed_labels().end()) label = found->second;
            auto started = SaneLink::start(link_options());
            if (!started) return started.failure();
            link = std::move(started).value();
            auto opened = link->open(name);
            if (!opened) return opened.failure();
            // SANE_STATUS_INVAL on open is taken to mean there is no such device; any other status
            // is mapped to its HRESULT.
            if (opened->status != SANE_STATUS_GOOD)
                return HrFailure{opened->status == SANE_STATUS_INVAL ? WIA_S_NO_DEVICE_AVAILABLE
                                                                      : hresult_of_sane_status(opened->status),
                                 {}};
            options = std::move(opened->options);
        }
        // The device takes over the link after the lock is released, so scanning does not hold the
        // lock.
        auto device = std::make_shared<SaneDevice>(std::move(link), name, std::move(options));
        return std::shared_ptr<WiaItem2>(std::make_shared<SaneRootItem>(std::move(device), label, options_));
    }

    HrResult<std::vector<std::shared_ptr<WiaPropertyStorage>>> enum_device_info(std::int32_t) override {
        // One deadline covers both the wait for the lock and the listing itself.
        const auto deadline = std::chrono::steady_clock::now() + options_.listing_limit;
        std::vector<ListedDevice> devices;
        {
            // Another listing or a device's opening may hold SANE for long:
            // the wait for it counts in the listing's time.
            std::unique_lock guard(device_lock(), std::defer_lock);
            if (!guard.try_lock_until(deadline))
                return HrFailure{E_TIMEOUT, helper_silent_text(options_.listing_limit)};
            // The listing gets whatever time is left after the lock wait, but never less than 1
            // ms.
            auto listed = list_locked(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   deadline - std::chrono::steady_clock::now()),
                                               std::chrono::milliseconds(1)));
            if (!listed) {
                // A silent helper is reported with the listing's whole limit.
                if (listed.failure().code == E_TIMEOUT)
                    return HrFailure{E_TIMEOUT, helper_silent_text(options_.listing_limit)};
                return listed.failure();
            }
            devices = std::move(listed).value();
        }
        std::vector<std::shared_ptr<WiaPropertyStorage>> storages;
        for (const ListedDevice& device : devices) {
            // The STI device type goes into the high 16 bits of the device type property.
            const auto type = static_cast<std::int32_t>(sti_type_of(device.type) << 16);
            storages.push_back(std::make_shared<FixedStorage>(std::map<PROPID, PropVariant>{
                {WIA_DIP_DEV_ID, Bstr{device.name}},
                {WIA_DIP_DEV_NAME, Bstr{device.label}},
                {WIA_DIP_DEV_TYPE, type},
                {WIA_DIP_PORT_NAME, Bstr{device.name}},
                {WIA_DIP_PNP_ID, Bstr{device.type}},
            }));
        }
        return storages;
    }

private:
    SaneLinkOptions link_options() const {
        // Aggregate order: program, configuration directory, stall limit, device call limit.
        return {options_.helper_program, options_.sane_config_dir, options_.stall_limit, options_.device_call_limit};
    }

    // The local devices, from a helper of their own within `limit`; the
    // caller holds device_lock.
    HrResult<std::vector<ListedDevice>> list_locked(std::chrono::milliseconds limit) {
        // The listing helper is local to this call and closes when the link is destroyed on
        // return.
        auto link = SaneLink::start(link_options());
        if (!link) return link.failure();
        auto listed = (*link)->list(limit);
        if (!listed) return listed.failure();
        if (listed->status != SANE_STATUS_GOOD) return HrFailure{hresult_of_sane_status(listed->status), {}};
        std::vector<ListedDevice> devices;
        for (const helper::SaneDeviceEntry& d : listed->devices) {
            // Network devices are left out here, just as create_device refuses them.
            if (is_network_device(d.name)) continue;
            devices.push_back({d.name, label_of(d), d.type});
            // Each listing overwrites the stored label of every device it finds; labels of devices
            // no longer listed remain.
            listed_labels()[devices.back().name] = devices.back().label;
        }
        return devices;
    }

    SaneLayerOptions options_;
};

}  // namespace

// Maps SANE statuses onto HRESULTs; any status not named here becomes a general error.
HRESULT hresult_of_sane_status(int status) {
    switch (status) {
        case SANE_STATUS_GOOD:
            return S_OK;
        case SANE_STATUS_UNSUPPORTED:
            return E_NOTIMPL;
        case SANE_STATUS_CANCELLED:
            return E_CANCELLED;
        case SANE_STATUS_DEVICE_BUSY:
            return WIA_ERROR_BUSY;
        case SANE_STATUS_INVAL:
            return E_INVALIDARG;
        case SANE_STATUS_JAMMED:
            return WIA_ERROR_PAPER_JAM;
        case SANE_STATUS_NO_DOCS:
            return WIA_ERROR_PAPER_EMPTY;
        case SANE_STATUS_COVER_OPEN:
            return WIA_ERROR_COVER_OPEN;
        case SANE_STATUS_IO_ERROR:
            return WIA_ERROR_DEVICE_COMMUNICATION;
        case SANE_STATUS_NO_MEM:
            return E_OUTOFMEMORY;
        case SANE_STATUS_ACCESS_DENIED:
            return E_ACCESSDENIED;
        default:
            return WIA_ERROR_GENERAL_ERROR;
    }
}

// Matched by substring without regard to case; any type that names no camera or video device is a
// scanner.
std::uint32_t sti_type_of(std::string_view sane_type) {
    const std::string type = lower(sane_type);
    if (contains(type, "still camera")) return StiDeviceTypeDigitalCamera;
    if (contains(type, "video") || contains(type, "frame grabber") || contains(type, "webcam"))
        return StiDeviceTypeStreamingVideo;
    return StiDeviceTypeScanner;
}

// The tests run in order: "ADF Duplex" is a duplex feeder because duplex is tested before adf,
// "ADF Front" is a feeder, and only the exact name "normal" counts as a flatbed by that name.
SourceKind classify_source(std::string_view value) {
    const std::string name = lower(value);
    if (contains(name, "back") || contains(name, "transparen") || contains(name, "film") || contains(name, "negative"))
        return SourceKind::Other;  // "ADF Back" scans rear sides only
    if (contains(name, "duplex")) return SourceKind::FeederDuplex;
    if (contains(name, "adf") || contains(name, "feeder")) return SourceKind::Feeder;
    if (contains(name, "flatbed") || contains(name, "platen") || contains(name, "glass") || name == "normal")
        return SourceKind::Flatbed;
    return SourceKind::Other;
}

HrResult<std::shared_ptr<WiaDevMgr2>> sane_device_manager(SaneLayerOptions options) {
    return std::shared_ptr<WiaDevMgr2>(std::make_shared<SaneDevMgr>(std::move(options)));
}

// Each call of the returned function makes a new manager from its own copy of options, while the
// device lock and labels stay shared across managers.
WiaConnect local_devices(SaneLayerOptions options) {
    return [options] { return sane_device_manager(options); };
}

}  // namespace kavrin::scanner::wia
