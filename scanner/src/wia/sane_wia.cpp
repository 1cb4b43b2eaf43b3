#include "scanner/wia/sane_wia.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sane/saneopts.h>

#include "scanner/wia/sane_frame.hpp"
#include "scanner/wia/sane_local.hpp"
#include "wia/sane_api.hpp"

namespace kavrin::scanner::wia {

namespace {

// A4 in millimetres, the page WIA_PAGE_A4 selects.
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
constexpr double kMmPerInch = 25.4;
// The highest resolution a SANE fixed-point option can hold (16.16 bits).
constexpr std::int32_t kMaxSaneResolution = 32767;
// Bytes asked of sane_read at a time, and how often the callback hears of progress.
constexpr std::size_t kReadChunk = 256 * 1024;
constexpr std::size_t kProgressEvery = 4 * 1024 * 1024;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

HrFailure sane_failure(SANE_Status status) { return {hresult_of_sane_status(status), {}}; }

// Properties read from a fixed table; writes are refused.
class FixedStorage final : public WiaPropertyStorage {
public:
    explicit FixedStorage(std::map<PROPID, PropVariant> values) : values_(std::move(values)) {}
    HrResult<PropVariant> read(PROPID id) override {
        const auto found = values_.find(id);
        return found == values_.end() ? PropVariant{Empty{}} : found->second;
    }
    HrStatus write(PROPID, const PropVariant&) override { return {E_ACCESSDENIED}; }

private:
    std::map<PROPID, PropVariant> values_;
};

// One open SANE device; closed with its last reference.
class SaneDevice {
public:
    SaneDevice(const SaneApi& api, SANE_Handle handle, std::string name)
        : api_(api), handle_(handle), name_(std::move(name)) {}
    ~SaneDevice() {
        std::lock_guard guard(sane_device_lock());
        api_.close(handle_);
        restore_signal_handlers();
    }
    SaneDevice(const SaneDevice&) = delete;
    SaneDevice& operator=(const SaneDevice&) = delete;

    const SaneApi& api() const { return api_; }
    SANE_Handle handle() const { return handle_; }
    const std::string& name() const { return name_; }

    // The index and descriptor of the active option `name`, or none.
    std::optional<std::pair<SANE_Int, const SANE_Option_Descriptor*>> option(std::string_view name) const {
        const SANE_Option_Descriptor* first = api_.get_option_descriptor(handle_, 0);
        SANE_Int count = 0;
        if (first == nullptr || api_.control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
                                    SANE_STATUS_GOOD)
            return std::nullopt;
        for (SANE_Int index = 1; index < count; ++index) {
            const SANE_Option_Descriptor* d = api_.get_option_descriptor(handle_, index);
            if (d == nullptr || d->name == nullptr || name != d->name) continue;
            if (!SANE_OPTION_IS_ACTIVE(d->cap)) return std::nullopt;
            return std::pair{index, d};
        }
        return std::nullopt;
    }

    std::vector<std::string> string_choices(std::string_view name) const {
        std::vector<std::string> values;
        const auto found = option(name);
        if (!found || found->second->type != SANE_TYPE_STRING ||
            found->second->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return values;
        for (const SANE_String_Const* v = found->second->constraint.string_list; v && *v; ++v) values.emplace_back(*v);
        return values;
    }

    HrStatus set_string(std::string_view name, std::string_view value) {
        const auto found = option(name);
        if (!found) return {E_INVALIDARG};
        const auto& [index, d] = *found;
        if (d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size < 1 ||
            value.size() >= static_cast<std::size_t>(d->size))
            return {E_INVALIDARG};
        if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            bool listed = false;
            for (const SANE_String_Const* v = d->constraint.string_list; v && *v; ++v) listed |= value == *v;
            if (!listed) return {E_INVALIDARG};
        }
        std::vector<char> buffer(static_cast<std::size_t>(d->size), '\0');
        std::copy(value.begin(), value.end(), buffer.begin());
        return control(index, buffer.data());
    }

    // The range of a numeric option in its own unit, or none.
    std::optional<std::pair<double, double>> range(std::string_view name) const {
        const auto found = option(name);
        if (!found || found->second->constraint_type != SANE_CONSTRAINT_RANGE) return std::nullopt;
        const SANE_Range* r = found->second->constraint.range;
        return std::pair{to_double(found->second->type, r->min), to_double(found->second->type, r->max)};
    }

    std::optional<double> number(std::string_view name) const {
        const auto found = option(name);
        if (!found || found->second->size != sizeof(SANE_Word)) return std::nullopt;
        SANE_Word word = 0;
        if (api_.control_option(handle_, found->first, SANE_ACTION_GET_VALUE, &word, nullptr) != SANE_STATUS_GOOD)
            return std::nullopt;
        return to_double(found->second->type, word);
    }

    // Sets an integer or fixed-point option; a value outside its constraint is refused.
    HrStatus set_number(std::string_view name, double value) {
        const auto found = option(name);
        if (!found) return {E_INVALIDARG};
        const auto& [index, d] = *found;
        if ((d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word) ||
            !SANE_OPTION_IS_SETTABLE(d->cap) || !std::isfinite(value) || std::fabs(value) > kMaxSaneResolution)
            return {E_INVALIDARG};
        SANE_Word word = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && (word < d->constraint.range->min ||
                                                             word > d->constraint.range->max))
            return {E_INVALIDARG};
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word* list = d->constraint.word_list;
            if (std::find(list + 1, list + 1 + list[0], word) == list + 1 + list[0]) return {E_INVALIDARG};
        }
        return control(index, &word);
    }

private:
    static double to_double(SANE_Value_Type type, SANE_Word word) {
        return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
    }

    HrStatus control(SANE_Int index, void* value) {
        const SANE_Status status = api_.control_option(handle_, index, SANE_ACTION_SET_VALUE, value, nullptr);
        if (status != SANE_STATUS_GOOD) return sane_failure(status);
        return {};
    }

    const SaneApi& api_;
    SANE_Handle handle_;
    std::string name_;
};

struct Sources {
    std::optional<std::string> flatbed, feeder, duplex;
    bool listed = false;  // the device has a source option at all
};

Sources sources_of(const SaneDevice& device) {
    Sources sources;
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

bool has_feeder(const Sources& s) { return s.feeder || s.duplex; }
// A device whose sources name neither a feeder nor a flatbed scans from its default, taken as a flatbed.
bool has_flatbed(const Sources& s) { return s.flatbed || !has_feeder(s); }

enum class ItemKind { Flatbed, Feeder };

// What the properties of one scan item chose; applied to SANE options as they are written.
struct ItemSettings {
    std::int32_t resolution = 0;  // 0: the device's own
    bool duplex = false;
    std::int32_t pages = WIA_ALL_PAGES;
};

std::optional<std::int32_t> as_int(const PropVariant& value) {
    if (const auto* v = std::get_if<std::int32_t>(&value)) return *v;
    if (const auto* v = std::get_if<std::uint32_t>(&value); v && *v <= INT32_MAX) return static_cast<std::int32_t>(*v);
    return std::nullopt;
}

class SaneItemStorage final : public WiaPropertyStorage {
public:
    SaneItemStorage(std::shared_ptr<SaneDevice> device, ItemKind kind, std::shared_ptr<ItemSettings> settings)
        : device_(std::move(device)), kind_(kind), settings_(std::move(settings)) {}

    HrResult<PropVariant> read(PROPID id) override {
        switch (id) {
            case WIA_IPS_XRES:
            case WIA_IPS_YRES:
                return PropVariant{resolution()};
            case WIA_IPS_PAGES:
                return PropVariant{settings_->pages};
            default:
                return PropVariant{Empty{}};
        }
    }

    HrStatus write(PROPID id, const PropVariant& value) override {
        if (id == WIA_IPA_FORMAT) {
            const auto* guid = std::get_if<Guid>(&value);
            return guid && *guid == WiaImgFmt_BMP ? HrStatus{} : HrStatus{E_INVALIDARG};
        }
        const auto number = as_int(value);
        if (!number) return {E_INVALIDARG};
        const std::int32_t v = *number;
        switch (id) {
            case WIA_IPS_CUR_INTENT:
                if (v != WIA_INTENT_IMAGE_TYPE_COLOR && v != WIA_INTENT_IMAGE_TYPE_GRAYSCALE) return {E_INVALIDARG};
                return set_mode(v == WIA_INTENT_IMAGE_TYPE_COLOR);
            case WIA_IPA_DATATYPE:
                if (v != WIA_DATA_COLOR && v != WIA_DATA_GRAYSCALE) return {E_INVALIDARG};
                return set_mode(v == WIA_DATA_COLOR);
            case WIA_IPA_DEPTH:
                if (v != 24 && v != 8) return {E_INVALIDARG};
                if (!device_->option(SANE_NAME_BIT_DEPTH)) return {};  // the device has one depth only
                return device_->set_number(SANE_NAME_BIT_DEPTH, 8);
            case WIA_IPS_XRES:
            case WIA_IPS_YRES:
                return set_resolution(id, v);
            case WIA_IPS_PAGE_SIZE:
                return set_a4(v);
            case WIA_IPS_XPOS:
                return set_edge(SANE_NAME_SCAN_TL_X, v);
            case WIA_IPS_YPOS:
                return set_edge(SANE_NAME_SCAN_TL_Y, v);
            case WIA_IPS_XEXTENT:
                return set_extent(SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X, v);
            case WIA_IPS_YEXTENT:
                return set_extent(SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y, v);
            case WIA_IPS_PAGES:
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
        if (settings_->resolution > 0) return settings_->resolution;
        return static_cast<std::int32_t>(device_->number(SANE_NAME_SCAN_RESOLUTION).value_or(0));
    }

    HrStatus set_mode(bool color) {
        const std::vector<std::string> modes = device_->string_choices(SANE_NAME_SCAN_MODE);
        const std::string wanted = color ? SANE_VALUE_SCAN_MODE_COLOR : SANE_VALUE_SCAN_MODE_GRAY;
        for (const std::string& mode : modes)
            if (lower(mode) == lower(wanted)) return device_->set_string(SANE_NAME_SCAN_MODE, mode);
        return {E_INVALIDARG};
    }

    HrStatus set_resolution(PROPID id, std::int32_t dpi) {
        if (dpi < 1 || dpi > kMaxSaneResolution) return {E_INVALIDARG};
        const bool separate = device_->option(SANE_NAME_SCAN_X_RESOLUTION).has_value();
        const char* name = !separate ? SANE_NAME_SCAN_RESOLUTION
                           : id == WIA_IPS_XRES ? SANE_NAME_SCAN_X_RESOLUTION
                                                : SANE_NAME_SCAN_Y_RESOLUTION;
        HrStatus status = device_->set_number(name, dpi);
        if (status.ok()) settings_->resolution = dpi;
        return status;
    }

    // A4 when the device's bed holds it; otherwise refused, so that the
    // caller asks for the largest area by position and extent.
    HrStatus set_a4(std::int32_t size) {
        if (size != WIA_PAGE_A4) return {E_INVALIDARG};
        const auto width = device_->range(SANE_NAME_SCAN_BR_X);
        const auto height = device_->range(SANE_NAME_SCAN_BR_Y);
        if (!width || !height || width->second < kA4WidthMm || height->second < kA4HeightMm) return {E_INVALIDARG};
        for (auto [name, value] : {std::pair{SANE_NAME_SCAN_TL_X, 0.0}, std::pair{SANE_NAME_SCAN_TL_Y, 0.0},
                                   std::pair{SANE_NAME_SCAN_BR_X, kA4WidthMm},
                                   std::pair{SANE_NAME_SCAN_BR_Y, kA4HeightMm}})
            if (HrStatus status = device_->set_number(name, value); !status.ok()) return status;
        return {};
    }

    std::optional<double> pixels_to_mm(std::int32_t pixels) const {
        const std::int32_t dpi = resolution();
        if (dpi <= 0 || pixels < 0) return std::nullopt;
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
        const double end = std::clamp(device_->number(start_name).value_or(0.0) + *mm, bed->first, bed->second);
        return device_->set_number(end_name, end);
    }

    HrStatus select_handling(std::int32_t bits) {
        const Sources sources = sources_of(*device_);
        if (kind_ == ItemKind::Flatbed) return bits == FLATBED ? HrStatus{} : HrStatus{E_INVALIDARG};
        if ((bits & DUPLEX) != 0 && !sources.duplex) return {E_INVALIDARG};
        settings_->duplex = (bits & DUPLEX) != 0;
        return {};
    }

    std::shared_ptr<SaneDevice> device_;
    ItemKind kind_;
    std::shared_ptr<ItemSettings> settings_;
};

// Cancels the device's frame when a read or a start makes no progress for
// the stall limit; SANE allows sane_cancel from another thread for this.
// While the callback has a page (or the frame is converted) the device is
// not waited on, and the watch holds.
class StallWatch {
public:
    StallWatch(const SaneDevice& device, std::chrono::milliseconds limit)
        : device_(device), limit_(limit), thread_([this] { watch(); }) {}
    ~StallWatch() {
        {
            std::lock_guard guard(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // The device answered: the limit runs anew from now.
    void progress() {
        {
            std::lock_guard guard(lock_);
            last_ = std::chrono::steady_clock::now();
            held_ = false;
        }
        wake_.notify_all();
    }
    // Nothing is asked of the device until the next progress().
    void hold() {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    bool fired() {
        std::lock_guard guard(lock_);
        return fired_;
    }

private:
    void watch() {
        std::unique_lock guard(lock_);
        while (!done_) {
            if (held_) {
                wake_.wait(guard, [this] { return done_ || !held_; });
                continue;
            }
            const auto deadline = last_ + limit_;
            if (wake_.wait_until(guard, deadline, [this] { return done_ || held_; })) continue;
            if (std::chrono::steady_clock::now() >= last_ + limit_) {
                fired_ = true;
                device_.api().cancel(device_.handle());
                wake_.wait(guard, [this] { return done_; });  // the transfer ends on the cancelled frame
            }
        }
    }

    const SaneDevice& device_;
    const std::chrono::milliseconds limit_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    bool done_ = false;
    bool held_ = false;
    bool fired_ = false;
    std::thread thread_;
};

class SaneTransfer final : public WiaTransfer {
public:
    SaneTransfer(std::shared_ptr<SaneDevice> device, ItemKind kind, std::shared_ptr<ItemSettings> settings,
                 SaneLayerOptions options)
        : device_(std::move(device)), kind_(kind), settings_(std::move(settings)), options_(options) {}

    HrStatus download(std::int32_t, WiaTransferCallback& callback) override {
        if (HrStatus chosen = choose_source(); !chosen.ok()) return chosen;
        const SaneApi& api = device_->api();
        StallWatch watch(*device_, options_.stall_limit);
        std::uint32_t pages = 0;
        for (;;) {
            const bool last_wanted = kind_ == ItemKind::Flatbed ||
                                     (settings_->pages > 0 && pages + 1 >= static_cast<std::uint32_t>(settings_->pages));
            // A cancel is heard before the frame starts: SANE's reader threads
            // are cancelled asynchronously, and one cancelled while it still
            // allocates dies holding the allocator's lock, and sane_cancel
            // then waits for it forever.
            watch.hold();
            if (callback.transfer_callback(0, {WIA_TRANSFER_MSG_NEW_PAGE, 0, 0, S_OK}) == S_FALSE)
                return end(watch, {S_FALSE});
            watch.progress();
            const SANE_Status started = api.start(device_->handle());
            if (started == SANE_STATUS_NO_DOCS && kind_ == ItemKind::Feeder && pages > 0) break;
            if (started != SANE_STATUS_GOOD) return end(watch, sane_failure(started));
            HrStatus page = transfer_page(callback, watch, pages + 1);
            if (!page.ok() || page.code == S_FALSE) return end(watch, page);
            ++pages;
            if (last_wanted) break;
        }
        api.cancel(device_->handle());
        restore_signal_handlers();
        return {callback.transfer_callback(0, {WIA_TRANSFER_MSG_END_OF_TRANSFER, 100, 0, S_OK}) == S_FALSE ? S_FALSE
                                                                                                            : S_OK};
    }

private:
    HrStatus end(StallWatch& watch, HrStatus outcome) {
        device_->api().cancel(device_->handle());
        restore_signal_handlers();
        if (watch.fired())
            return {WIA_ERROR_DEVICE_COMMUNICATION, "tarayıcı " + std::to_string(stall_seconds()) +
                                                        " saniyedir yanıt vermiyor"};
        return outcome;
    }

    // The stall limit in whole seconds, at least one.
    long long stall_seconds() const { return std::max<long long>(1, (options_.stall_limit.count() + 999) / 1000); }

    HrStatus choose_source() {
        const Sources sources = sources_of(*device_);
        std::optional<std::string> value;
        if (kind_ == ItemKind::Flatbed) value = sources.flatbed;
        else value = settings_->duplex && sources.duplex ? sources.duplex : sources.feeder ? sources.feeder : sources.duplex;
        if (!value) return sources.listed && kind_ == ItemKind::Feeder ? HrStatus{E_INVALIDARG} : HrStatus{};
        return device_->set_string(SANE_NAME_SCAN_SOURCE, *value);
    }

    // Reads one started frame into a BMP stream and hands it to the callback.
    HrStatus transfer_page(WiaTransferCallback& callback, StallWatch& watch, std::uint32_t number) {
        const SaneApi& api = device_->api();
        SANE_Parameters raw{};
        if (SANE_Status status = api.get_parameters(device_->handle(), &raw); status != SANE_STATUS_GOOD)
            return sane_failure(status);
        auto layout = frame_layout({static_cast<int>(raw.format), raw.last_frame != 0, raw.bytes_per_line,
                                    raw.pixels_per_line, raw.lines, raw.depth});
        if (!layout) return layout.failure();
        const std::size_t limit = frame_byte_limit(*layout);
        std::vector<std::uint8_t> frame;
        frame.reserve(layout->lines ? limit : kReadChunk);
        std::vector<std::uint8_t> chunk(kReadChunk);
        std::size_t reported = 0;
        std::size_t excess = 0;  // bytes past the declared frame, read and dropped until its end
        for (;;) {
            SANE_Int got = 0;
            const SANE_Status status = api.read(device_->handle(), chunk.data(),
                                                static_cast<SANE_Int>(chunk.size()), &got);
            if (status == SANE_STATUS_EOF) break;
            if (status != SANE_STATUS_GOOD) return sane_failure(status);
            watch.progress();
            const auto take = std::min<std::size_t>(static_cast<std::size_t>(std::max(got, 0)), limit - frame.size());
            frame.insert(frame.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
            excess += static_cast<std::size_t>(std::max(got, 0)) - take;
            if (excess > limit) return {E_INVALIDARG, "tarayıcıdan gelen görüntü çok büyük"};
            if (frame.size() - reported >= kProgressEvery) {
                reported = frame.size();
                const auto percent = static_cast<std::int32_t>(reported * 100 / limit);
                watch.hold();
                if (callback.transfer_callback(0, {WIA_TRANSFER_MSG_STATUS, percent, reported, S_OK}) == S_FALSE)
                    return {S_FALSE};
                watch.progress();
            }
        }
        watch.hold();  // the frame is in; the device waits for the next start
        restore_signal_handlers();
        auto bmp = frame_to_bmp(*layout, frame, static_cast<std::uint32_t>(std::max(settings_->resolution, 0)));
        if (!bmp) return bmp.failure();
        frame = {};
        const std::string item = kind_ == ItemKind::Feeder ? "Feeder" : "Flatbed";
        auto stream = callback.get_next_stream(0, item, device_->name() + "\\" + item + " " + std::to_string(number));
        if (!stream) return stream.failure();
        if (HrStatus written = (*stream)->write(*bmp); !written.ok()) return written;
        const std::size_t bytes = bmp->size();
        bmp = std::vector<std::uint8_t>{};
        return {callback.transfer_callback(0, {WIA_TRANSFER_MSG_END_OF_STREAM, 100, bytes, S_OK})};
    }

    std::shared_ptr<SaneDevice> device_;
    ItemKind kind_;
    std::shared_ptr<ItemSettings> settings_;
    SaneLayerOptions options_;
};

class SaneScanItem final : public WiaItem2 {
public:
    SaneScanItem(std::shared_ptr<SaneDevice> device, ItemKind kind, SaneLayerOptions options)
        : device_(std::move(device)), kind_(kind), settings_(std::make_shared<ItemSettings>()), options_(options) {}
    HrResult<std::vector<std::shared_ptr<WiaItem2>>> enum_child_items(const Guid&) override {
        return std::vector<std::shared_ptr<WiaItem2>>{};
    }
    HrResult<std::shared_ptr<WiaPropertyStorage>> property_storage() override {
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
    HrResult<std::shared_ptr<WiaTransfer>> transfer() override { return HrFailure{E_NOTIMPL, {}}; }

private:
    std::shared_ptr<SaneDevice> device_;
    std::string label_;
    SaneLayerOptions options_;
};

// The names of the devices listed so far in this process, by device name;
// guarded by sane_device_lock. Opening a device names it from here rather
// than listing every backend's devices again.
std::map<std::string, std::string>& listed_labels() {
    static std::map<std::string, std::string> labels;
    return labels;
}

std::string label_of(const SANE_Device& device) {
    std::string label = device.vendor ? device.vendor : "";
    if (device.model && *device.model) label += (label.empty() ? "" : " ") + std::string(device.model);
    return label.empty() ? std::string(device.name) : label;
}

class SaneDevMgr final : public WiaDevMgr2 {
public:
    SaneDevMgr(const SaneApi& api, SaneLayerOptions options) : api_(api), options_(options) {}

    HrResult<std::shared_ptr<WiaItem2>> create_device(std::int32_t, std::string_view device_id) override {
        if (device_id.empty() || is_network_device(device_id))
            return HrFailure{WIA_S_NO_DEVICE_AVAILABLE, {}};
        const std::string name(device_id);
        std::string label = name;
        SANE_Handle handle = nullptr;
        {
            std::lock_guard guard(sane_device_lock());
            if (const auto found = listed_labels().find(name); found != listed_labels().end()) label = found->second;
            const SANE_Status status = api_.open(name.c_str(), &handle);
            restore_signal_handlers();
            if (status != SANE_STATUS_GOOD || handle == nullptr)
                return HrFailure{status == SANE_STATUS_INVAL ? WIA_S_NO_DEVICE_AVAILABLE
                                                             : hresult_of_sane_status(status),
                                 {}};
        }
        auto device = std::make_shared<SaneDevice>(api_, handle, name);
        return std::shared_ptr<WiaItem2>(std::make_shared<SaneRootItem>(std::move(device), label, options_));
    }

    HrResult<std::vector<std::shared_ptr<WiaPropertyStorage>>> enum_device_info(std::int32_t) override {
        std::vector<ListedDevice> devices;
        {
            std::lock_guard guard(sane_device_lock());
            auto listed = list_locked();
            if (!listed) return listed.failure();
            devices = std::move(listed).value();
        }
        std::vector<std::shared_ptr<WiaPropertyStorage>> storages;
        for (const ListedDevice& device : devices) {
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
    // The local devices; the caller holds sane_device_lock (SANE's list lives until the next call).
    HrResult<std::vector<ListedDevice>> list_locked() {
        const SANE_Device** list = nullptr;
        const SANE_Status status = api_.get_devices(&list, SANE_TRUE);
        restore_signal_handlers();
        if (status != SANE_STATUS_GOOD) return HrFailure{hresult_of_sane_status(status), {}};
        std::vector<ListedDevice> devices;
        for (const SANE_Device** entry = list; entry && *entry; ++entry) {
            const SANE_Device& d = **entry;
            if (d.name == nullptr || is_network_device(d.name)) continue;
            devices.push_back({d.name, label_of(d), d.type ? d.type : ""});
            listed_labels()[devices.back().name] = devices.back().label;
        }
        return devices;
    }

    const SaneApi& api_;
    SaneLayerOptions options_;
};

}  // namespace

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

std::uint32_t sti_type_of(std::string_view sane_type) {
    const std::string type = lower(sane_type);
    if (contains(type, "still camera")) return StiDeviceTypeDigitalCamera;
    if (contains(type, "video") || contains(type, "frame grabber") || contains(type, "webcam"))
        return StiDeviceTypeStreamingVideo;
    return StiDeviceTypeScanner;
}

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
    auto api = sane_api();
    if (!api) return api.failure();
    return std::shared_ptr<WiaDevMgr2>(std::make_shared<SaneDevMgr>(*api.value(), options));
}

WiaConnect local_devices(SaneLayerOptions options) {
    return [options] { return sane_device_manager(options); };
}

}  // namespace kavrin::scanner::wia
