/*
 * Stands in for the WIA device manager in tests. FakeWia::connect yields a factory for a
 * FakeManager, which lists each scripted FakeWiaDevice as a read-only property table and opens one
 * as a root FakeItem. A root item offers one child per category the device has; the child's
 * property table logs every write into FakeWia::writes, and its transfer plays the device's pages
 * through the caller's callback. Items and storages hold references and pointers into FakeWia and
 * its devices, so FakeWia must outlive them and its devices must not move meanwhile.
 */
#include "fake_wia.hpp"

#include <map>
#include <string_view>
#include <utility>

#include "scanner/wia/sane_frame.hpp"

namespace kavrin::scanner::wia::testing {

namespace {

// Formats a property value for the write log: 32-bit integers in decimal, GUIDs through guid_text,
// and every other kind as "?".
std::string shown(const PropVariant& value) {
    if (const auto* v = std::get_if<std::int32_t>(&value)) return std::to_string(*v);
    if (const auto* v = std::get_if<Guid>(&value)) return guid_text(*v);
    return "?";
}

// A property table that becomes read-only when built with a null writes pointer.
class TableStorage final : public WiaPropertyStorage {
public:
    TableStorage(std::map<PROPID, PropVariant> values, const FakeWiaDevice* device, std::vector<std::string>* writes)
        : values_(std::move(values)), device_(device), writes_(writes) {}
    HrResult<PropVariant> read(PROPID id) override {
        const auto found = values_.find(id);
        // An unknown property reads as Empty rather than as a failure.
        return found == values_.end() ? PropVariant{Empty{}} : found->second;
    }
    HrStatus write(PROPID id, const PropVariant& value) override {
        // The root and device-listing tables are built with null writes, so writes to them fail
        // with E_ACCESSDENIED and are not logged.
        if (writes_ == nullptr) return {E_ACCESSDENIED};
        // Each entry is the decimal property id, "=", and the shown value. It is logged before the
        // refusal check, so refused writes appear too.
        writes_->push_back(std::to_string(id) + "=" + shown(value));
        // A refused property fails with E_INVALIDARG and keeps its old value.
        if (device_->refused.contains(id)) return {E_INVALIDARG};
        values_[id] = value;
        return {};
    }

private:
    std::map<PROPID, PropVariant> values_;
    const FakeWiaDevice* device_;
    std::vector<std::string>* writes_;
};

class ScriptedTransfer final : public WiaTransfer {
public:
    explicit ScriptedTransfer(const FakeWiaDevice& device) : device_(device) {}
    // Each page gets its own stream from the callback, in order, and a failed stream ends the
    // transfer with that failure.
    HrStatus download(std::int32_t, WiaTransferCallback& callback) override {
        for (std::uint32_t index = 0; index < device_.pages.size(); ++index) {
            auto stream = callback.get_next_stream(0, "Feeder", "fake\\Feeder");
            if (!stream) return stream.failure();
            (void)stream.value()->write(device_.pages[index]);
            // The end-of-stream message carries the page's byte count, and the callback's answer
            // decides whether more pages follow.
            const HRESULT hr = callback.transfer_callback(
                0, {WIA_TRANSFER_MSG_END_OF_STREAM, 100, device_.pages[index].size(), S_OK});
            // after_page receives the 1-based number of pages delivered so far. It runs before
            // S_FALSE is checked, so it also runs for the page that stops the loop.
            if (device_.after_page) device_.after_page(index + 1);
            if (hr == S_FALSE) break;
        }
        // The scripted end result is returned whether all pages were played or an S_FALSE stopped
        // the loop.
        return device_.end;
    }

private:
    const FakeWiaDevice& device_;
};

class FakeItem final : public WiaItem2 {
public:
    FakeItem(const FakeWiaDevice& device, bool root, std::vector<std::string>* writes)
        : device_(device), root_(root), writes_(writes) {}
    // Only a root item has children: one for each requested category the device supports, and each
    // child has none of its own. Any other category gives an empty list.
    HrResult<std::vector<std::shared_ptr<WiaItem2>>> enum_child_items(const Guid& category) override {
        std::vector<std::shared_ptr<WiaItem2>> items;
        const bool wanted = (category == WIA_CATEGORY_FEEDER && device_.feeder) ||
                            (category == WIA_CATEGORY_FLATBED && device_.flatbed);
        if (root_ && wanted) items.push_back(std::make_shared<FakeItem>(device_, false, writes_));
        return items;
    }
    HrResult<std::shared_ptr<WiaPropertyStorage>> property_storage() override {
        // Every call builds a new table. The root gets its name and capabilities read-only, while
        // a child starts empty, so values written through one child storage cannot be read through
        // the next.
        if (root_)
            return std::shared_ptr<WiaPropertyStorage>(std::make_shared<TableStorage>(
                std::map<PROPID, PropVariant>{{WIA_DIP_DEV_NAME, Bstr{device_.name}},
                                              {WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES, device_.capabilities}},
                &device_, nullptr));
        return std::shared_ptr<WiaPropertyStorage>(
            std::make_shared<TableStorage>(std::map<PROPID, PropVariant>{}, &device_, writes_));
    }
    HrResult<std::shared_ptr<WiaTransfer>> transfer() override {
        // Only a child of a device with transfer set can scan; root items and the rest answer
        // E_NOTIMPL.
        if (root_ || !device_.transfer) return HrFailure{E_NOTIMPL, {}};
        return std::shared_ptr<WiaTransfer>(std::make_shared<ScriptedTransfer>(device_));
    }

private:
    const FakeWiaDevice& device_;
    bool root_;
    std::vector<std::string>* writes_;
};

class FakeManager final : public WiaDevMgr2 {
public:
    explicit FakeManager(FakeWia& wia) : wia_(wia) {}
    // Matches by exact id, and the first matching device wins.
    HrResult<std::shared_ptr<WiaItem2>> create_device(std::int32_t, std::string_view id) override {
        for (const FakeWiaDevice& device : wia_.devices) {
            if (device.id != id) continue;
            // open_failure is returned before opened is set, so a failed open leaves opened
            // unchanged.
            if (device.open_failure) return *device.open_failure;
            wia_.opened = true;
            return std::shared_ptr<WiaItem2>(std::make_shared<FakeItem>(device, true, &wia_.writes));
        }
        // An unknown id answers WIA_S_NO_DEVICE_AVAILABLE.
        return HrFailure{WIA_S_NO_DEVICE_AVAILABLE, {}};
    }
    HrResult<std::vector<std::shared_ptr<WiaPropertyStorage>>> enum_device_info(std::int32_t) override {
        // listing_failure replaces the whole listing; otherwise each device becomes one read-only
        // table, in the order of devices.
        if (wia_.listing_failure) return *wia_.listing_failure;
        std::vector<std::shared_ptr<WiaPropertyStorage>> storages;
        for (const FakeWiaDevice& device : wia_.devices)
            storages.push_back(std::make_shared<TableStorage>(
                std::map<PROPID, PropVariant>{{WIA_DIP_DEV_ID, Bstr{device.id}},
                                              {WIA_DIP_DEV_NAME, Bstr{device.name}},
                                              {WIA_DIP_DEV_TYPE, device.dev_type},
                                              {WIA_DIP_PORT_NAME, Bstr{device.port_name}},
                                              {WIA_DIP_PNP_ID, Bstr{device.pnp_id}}},
                &device, nullptr));
        return storages;
    }

private:
    FakeWia& wia_;
};

}  // namespace

WiaConnect FakeWia::connect() {
    // The returned function captures this, and manager_failure is read on each call rather than
    // when connect() runs.
    return [this]() -> HrResult<std::shared_ptr<WiaDevMgr2>> {
        if (manager_failure) return *manager_failure;
        return std::shared_ptr<WiaDevMgr2>(std::make_shared<FakeManager>(*this));
    };
}

// The id is "wia:" followed by the name, and the root is the name itself, so "x" gives id "wia:x"
// and root "x".
ScannerInfo sane_test_device(std::string name) {
    ScannerInfo scanner;
    scanner.id = "wia:" + name;
    scanner.name = "Noname frontend-tester";
    scanner.host = "Windows";
    scanner.root = std::move(name);
    scanner.has_adf = true;
    scanner.resolutions = {200, 300};
    scanner.backend = Backend::Wia;
    return scanner;
}

std::vector<std::uint8_t> bmp_page(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
    const FrameLayout layout{width, height, width, 1, 8};
    // A uniform page of width × height bytes, each equal to level: 2 × 3 at 128 gives six bytes of
    // 128, which are then converted to BMP.
    const std::vector<std::uint8_t> frame(std::size_t{width} * height, level);
    return frame_to_bmp(layout, frame, 100).value();
}

}  // namespace kavrin::scanner::wia::testing
