#pragma once
// The shape of Windows Image Acquisition 2.0 that the scanner code relies on:
// a device manager that lists and opens local devices, items (the device's
// root and its feeder and flatbed children), property storages that read and
// write properties by id, and a transfer that hands each page to a callback
// through a memory stream. Every call answers with an HRESULT, as WIA does.
// On Linux it is implemented on SANE (sane_wia.hpp); tests drive the client
// through a scripted implementation of the same interface.
//
// Objects are shared as COM objects are reference counted. The callback of a
// transfer is passed by reference: a driver never keeps it past download().

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "helper/hresult.hpp"

namespace kavrin::scanner::wia {

using PROPID = std::uint32_t;

// Device information properties (of an enumerated device and of a root item).
inline constexpr PROPID WIA_DIP_DEV_ID = 2;
inline constexpr PROPID WIA_DIP_DEV_TYPE = 5;
inline constexpr PROPID WIA_DIP_PORT_NAME = 6;
inline constexpr PROPID WIA_DIP_DEV_NAME = 7;
inline constexpr PROPID WIA_DIP_PNP_ID = 16;
// Scanner properties.
inline constexpr PROPID WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES = 3086;
inline constexpr PROPID WIA_IPS_DOCUMENT_HANDLING_SELECT = 3088;
inline constexpr PROPID WIA_IPS_PAGES = 3096;
inline constexpr PROPID WIA_IPS_PAGE_SIZE = 3097;
inline constexpr PROPID WIA_IPA_DATATYPE = 4103;
inline constexpr PROPID WIA_IPA_DEPTH = 4104;
inline constexpr PROPID WIA_IPA_FORMAT = 4106;
inline constexpr PROPID WIA_IPS_CUR_INTENT = 6146;
inline constexpr PROPID WIA_IPS_XRES = 6147;
inline constexpr PROPID WIA_IPS_YRES = 6148;
inline constexpr PROPID WIA_IPS_XPOS = 6149;
inline constexpr PROPID WIA_IPS_YPOS = 6150;
inline constexpr PROPID WIA_IPS_XEXTENT = 6151;
inline constexpr PROPID WIA_IPS_YEXTENT = 6152;

// Values of those properties.
inline constexpr std::int32_t WIA_INTENT_IMAGE_TYPE_COLOR = 1;
inline constexpr std::int32_t WIA_INTENT_IMAGE_TYPE_GRAYSCALE = 2;
inline constexpr std::int32_t WIA_DATA_GRAYSCALE = 2;
inline constexpr std::int32_t WIA_DATA_COLOR = 3;
inline constexpr std::int32_t WIA_PAGE_A4 = 0;
inline constexpr std::int32_t WIA_ALL_PAGES = 0;
inline constexpr std::int32_t FEEDER = 0x001;  // document handling bits
inline constexpr std::int32_t FLATBED = 0x002;
inline constexpr std::int32_t DUPLEX = 0x004;
inline constexpr std::int32_t FRONT_ONLY = 0x020;
inline constexpr std::int32_t FEED = 0x01;  // capability bits
inline constexpr std::int32_t FLAT = 0x02;
inline constexpr std::int32_t DUP = 0x04;
// Device types: the high 16 bits of WIA_DIP_DEV_TYPE.
inline constexpr std::uint32_t StiDeviceTypeScanner = 1;
inline constexpr std::uint32_t StiDeviceTypeDigitalCamera = 2;
inline constexpr std::uint32_t StiDeviceTypeStreamingVideo = 3;
constexpr std::uint32_t get_sti_device_type(std::uint32_t dev_type) { return dev_type >> 16; }

inline constexpr std::int32_t WIA_DEVINFO_ENUM_LOCAL = 0x10;

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    bool operator==(const Guid&) const = default;
};

// The hyphenated form, lower case: "b96b3cab-0728-11d3-9d7b-0000f81ef32e".
std::string guid_text(const Guid& guid);

inline constexpr Guid WiaImgFmt_BMP{0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr Guid WIA_CATEGORY_FEEDER{0xFE131934, 0xF84C, 0x42AD, {0x8D, 0xA4, 0x61, 0x29, 0xCD, 0xDD, 0x72, 0x88}};
inline constexpr Guid WIA_CATEGORY_FLATBED{0xFB607B1F, 0x43F3, 0x488B, {0x85, 0x5B, 0xFB, 0x70, 0x3E, 0xC3, 0x42, 0xA6}};

// A property value with the types the client tells apart. Texts are kept as
// the driver gave them; a BSTR may hold bytes that are no valid UTF-8.
struct Empty {
    bool operator==(const Empty&) const = default;
};
struct Bstr {
    std::string text;
    bool operator==(const Bstr&) const = default;
};
struct Lpwstr {
    std::string text;
    bool operator==(const Lpwstr&) const = default;
};
using PropVariant = std::variant<Empty, std::int32_t, std::uint32_t, Bstr, Lpwstr, Guid>;

class WiaPropertyStorage {
public:
    virtual ~WiaPropertyStorage() = default;
    // ReadMultiple of one property given by id.
    virtual HrResult<PropVariant> read(PROPID id) = 0;
    // WriteMultiple of one property given by id.
    virtual HrStatus write(PROPID id, const PropVariant& value) = 0;
};

// A growable stream in memory (SHCreateMemStream). Writes past `capacity`
// fail with E_OUTOFMEMORY, so a driver cannot grow one without bound.
class MemoryStream {
public:
    explicit MemoryStream(std::size_t capacity) : capacity_(capacity) {}
    HrStatus write(std::span<const std::uint8_t> bytes);
    HrStatus seek_to_start();
    // Reads up to buffer.size() bytes from the current position; 0 at the end.
    HrResult<std::size_t> read(std::span<std::uint8_t> buffer);
    std::size_t size() const { return bytes_.size(); }

private:
    std::size_t capacity_;
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Messages of TransferCallback.
inline constexpr std::int32_t WIA_TRANSFER_MSG_STATUS = 1;
inline constexpr std::int32_t WIA_TRANSFER_MSG_END_OF_STREAM = 2;
inline constexpr std::int32_t WIA_TRANSFER_MSG_END_OF_TRANSFER = 3;
inline constexpr std::int32_t WIA_TRANSFER_MSG_NEW_PAGE = 6;

struct WiaTransferParams {
    std::int32_t message = 0;
    std::int32_t percent_complete = 0;
    std::uint64_t transferred_bytes = 0;
    HRESULT error_status = S_OK;
};

class WiaTransferCallback {
public:
    virtual ~WiaTransferCallback() = default;
    // S_OK goes on; S_FALSE stops the transfer.
    virtual HRESULT transfer_callback(std::int32_t flags, const WiaTransferParams& params) = 0;
    // The stream that receives the next item's data.
    virtual HrResult<std::shared_ptr<MemoryStream>> get_next_stream(std::int32_t flags, std::string_view item_name,
                                                                    std::string_view full_item_name) = 0;
};

class WiaTransfer {
public:
    virtual ~WiaTransfer() = default;
    // Blocks until the transfer ends; calls `callback` on the calling thread.
    virtual HrStatus download(std::int32_t flags, WiaTransferCallback& callback) = 0;
};

class WiaItem2 {
public:
    virtual ~WiaItem2() = default;
    // EnumChildItems of one category, read out whole.
    virtual HrResult<std::vector<std::shared_ptr<WiaItem2>>> enum_child_items(const Guid& category) = 0;
    // QueryInterface for IWiaPropertyStorage.
    virtual HrResult<std::shared_ptr<WiaPropertyStorage>> property_storage() = 0;
    // QueryInterface for IWiaTransfer.
    virtual HrResult<std::shared_ptr<WiaTransfer>> transfer() = 0;
};

class WiaDevMgr2 {
public:
    virtual ~WiaDevMgr2() = default;
    virtual HrResult<std::shared_ptr<WiaItem2>> create_device(std::int32_t flags, std::string_view device_id) = 0;
    // EnumDeviceInfo read out whole: one property storage per device.
    virtual HrResult<std::vector<std::shared_ptr<WiaPropertyStorage>>> enum_device_info(std::int32_t flags) = 0;
};

// CoCreateInstance of the device manager.
using WiaConnect = std::function<HrResult<std::shared_ptr<WiaDevMgr2>>()>;

}  // namespace kavrin::scanner::wia
