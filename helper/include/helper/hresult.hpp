#pragma once
// The outcome codes of the local-scanner layer, in the form its callers know
// from Windows Image Acquisition: a 32-bit HRESULT (negative means failure),
// plus the description that the driver may set for a failure, which stands in
// for Windows' error information. Values the layer produces on Linux are the
// same numbers Windows gives for the same situations, so that the client's
// mapping of outcomes to the user's messages reads as its table does.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kavrin::scanner::wia {

using HRESULT = std::int32_t;

constexpr HRESULT hresult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
inline constexpr HRESULT E_POINTER = hresult(0x80004003);
inline constexpr HRESULT E_FAIL = hresult(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
// HRESULT_FROM_WIN32(ERROR_CANCELLED)
inline constexpr HRESULT E_CANCELLED = hresult(0x800704C7);
// HRESULT_FROM_WIN32(ERROR_TIMEOUT)
inline constexpr HRESULT E_TIMEOUT = hresult(0x800705B4);
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND): the driver library is missing.
inline constexpr HRESULT E_MOD_NOT_FOUND = hresult(0x8007007E);
inline constexpr HRESULT WIA_ERROR_GENERAL_ERROR = hresult(0x80210001);
inline constexpr HRESULT WIA_ERROR_PAPER_JAM = hresult(0x80210002);
inline constexpr HRESULT WIA_ERROR_PAPER_EMPTY = hresult(0x80210003);
inline constexpr HRESULT WIA_ERROR_OFFLINE = hresult(0x80210005);
inline constexpr HRESULT WIA_ERROR_BUSY = hresult(0x80210006);
inline constexpr HRESULT WIA_ERROR_DEVICE_COMMUNICATION = hresult(0x8021000A);
inline constexpr HRESULT WIA_ERROR_INVALID_COMMAND = hresult(0x8021000B);
inline constexpr HRESULT WIA_ERROR_COVER_OPEN = hresult(0x80210010);
inline constexpr HRESULT WIA_S_NO_DEVICE_AVAILABLE = hresult(0x80210015);

constexpr bool succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool failed(HRESULT hr) { return hr < 0; }

// A failed call: its code and the driver's description, when it set one.
struct HrFailure {
    HRESULT code = E_FAIL;
    std::string description;
    bool operator==(const HrFailure&) const = default;
};

// The text Windows gives for a code: the driver's description when there is
// one, else the system's message for the known codes, else a general text.
std::string hr_message(const HrFailure& failure);
// The code as 8 lower-case hexadecimal digits.
std::string hr_hex(HRESULT hr);
// "0x{hex} ({message})": how a failed call appears in the trace.
std::string hr_trace(const HrFailure& failure);

// A value or a failed HRESULT.
template <class T>
class [[nodiscard]] HrResult {
public:
    HrResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    HrResult(HrFailure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    T& operator*() & { return value(); }
    const HrFailure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, HrFailure> state_;
};

// The outcome of a call that yields only its code (S_OK, S_FALSE or a failure).
struct HrStatus {
    HRESULT code = S_OK;
    std::string description;
    HrStatus() = default;
    HrStatus(HRESULT hr, std::string text = {}) : code(hr), description(std::move(text)) {}
    HrStatus(HrFailure failure) : code(failure.code), description(std::move(failure.description)) {}
    bool ok() const { return succeeded(code); }
    HrFailure failure() const { return {code, description}; }
};

}  // namespace kavrin::scanner::wia
