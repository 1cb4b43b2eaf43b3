/*
 * Turns failure codes into text for traces. A failure's own description comes first. Failing that,
 * a fixed table of system messages for the codes the local layer gives is searched, and failing
 * that, a generic unknown-error text is used. hr_trace puts the eight-digit hex code in front of
 * that message.
 */
#include "helper/hresult.hpp"

#include <array>
#include <cstdio>
#include <utility>

namespace kavrin::scanner::wia {

namespace {

// The system's messages for the codes the local layer gives, in Turkish as a
// Turkish Windows shows them.
constexpr std::array<std::pair<HRESULT, std::string_view>, 19> kMessages = {{
    {E_NOTIMPL, "Uygulanmadı."},
    {E_POINTER, "Geçersiz işaretçi."},
    {E_FAIL, "Belirtilmemiş hata."},
    {E_ACCESSDENIED, "Erişim engellendi."},
    {E_OUTOFMEMORY, "Bu işlemi tamamlamak için yeterli bellek yok."},
    {E_INVALIDARG, "Parametre yanlış."},
    {E_CANCELLED, "İşlem kullanıcı tarafından iptal edildi."},
    {E_TIMEOUT, "Bu işlem geri dönmeden önce zaman aşımı süresi doldu."},
    {E_MOD_NOT_FOUND, "Belirtilen modül bulunamadı."},
    {WIA_ERROR_GENERAL_ERROR, "Aygıtta genel bir hata oluştu."},
    {WIA_ERROR_PAPER_JAM, "Besleyicide kağıt sıkıştı."},
    {WIA_ERROR_PAPER_EMPTY, "Besleyicide kağıt yok."},
    {WIA_ERROR_OFFLINE, "Aygıt çevrimdışı."},
    {WIA_ERROR_BUSY, "Aygıt meşgul."},
    {WIA_ERROR_DEVICE_COMMUNICATION, "Aygıtla iletişim kurulamadı."},
    {WIA_ERROR_INVALID_COMMAND, "Aygıt bu komutu desteklemiyor."},
    {WIA_ERROR_COVER_OPEN, "Aygıtın kapağı açık."},
    {WIA_S_NO_DEVICE_AVAILABLE, "Aygıt bulunamadı."},
    {S_FALSE, "İşlem tamamlanmadı."},
}};

}  // namespace

std::string hr_message(const HrFailure& failure) {
    // A description carried with the failure wins over the table, even when its code is listed
    // there.
    if (!failure.description.empty()) return failure.description;
    // Linear search over the 19 entries, where the first match wins; a code missing from the table
    // falls through to the unknown-error text.
    for (const auto& [code, text] : kMessages)
        if (code == failure.code) return std::string(text);
    return "Bilinmeyen hata.";
}

std::string hr_hex(HRESULT hr) {
    // Eight hex digits plus the terminating null.
    char text[9];
    // Converting to uint32 first makes a code with the top bit set print as eight digits starting
    // with 8 or above, not as a negative number.
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
    return text;
}

std::string hr_trace(const HrFailure& failure) { return "0x" + hr_hex(failure.code) + " (" + hr_message(failure) + ")"; }

}  // namespace kavrin::scanner::wia
