/*
 * Builds the Turkish error texts shown for scanner failures. transport_failure_message puts the
 * address first, then a phrase for the fault that reads on from it, then advice on what to check.
 * It adds the technical detail in parentheses only when one is given. The other functions put HTTP
 * status codes into short messages.
 */
#include "scanner/scanner_texts.hpp"

namespace kavrin::scanner {

namespace {

// What happened, said of the device at the address that stands in front.
std::string_view what_happened(TransportFault fault) {
    // Other, and any value outside the cases, share the generic phrase after the switch.
    switch (fault) {
        case TransportFault::NoConnection: return " adresindeki tarayıcıya bağlanılamadı.";
        case TransportFault::NoAnswer: return " adresindeki tarayıcı zamanında yanıt vermedi.";
        case TransportFault::ConnectionLost: return " adresindeki tarayıcıyla bağlantı koptu.";
        case TransportFault::UnknownName: return " adı ağda çözümlenemedi.";
        case TransportFault::Proxy: return " adresindeki tarayıcıya vekil sunucu üzerinden ulaşılamadı.";
        case TransportFault::AnswerTooLong: return " adresindeki tarayıcının yanıtı izin verilen boyutu aştı.";
        case TransportFault::Other: break;
    }
    return " adresindeki tarayıcıyla iletişim kurulamadı.";
}

// Each fault gets its own advice, and Other and unlisted values share the generic line after the
// switch.
std::string_view what_to_check(TransportFault fault) {
    switch (fault) {
        case TransportFault::NoConnection:
            return "Tarayıcının açık ve bu bilgisayarla aynı ağda olduğunu, IP adresinin değişmediğini denetleyin.";
        case TransportFault::NoAnswer:
            return "Tarayıcının açık ve uyku kipinde olmadığını, ağ bağlantısını denetleyin.";
        case TransportFault::ConnectionLost:
            return "Tarayıcının açık kaldığını ve ağ bağlantısını denetleyin; sonra yeniden deneyin.";
        case TransportFault::UnknownName:
            return "Tarayıcıyı IP adresiyle ekleyin ya da ağın ad çözümlemesini (DNS) denetleyin.";
        case TransportFault::Proxy:
            return "Ortamdaki vekil sunucu ayarını (ALL_PROXY, HTTP_PROXY) ve NO_PROXY listesini denetleyin.";
        case TransportFault::AnswerTooLong:
            return "Tarayıcıyı yeniden başlatıp yeniden deneyin.";
        case TransportFault::Other: break;
    }
    return "Tarayıcının açık ve ağa bağlı olduğunu denetleyin.";
}

}  // namespace

std::string transport_failure_message(TransportFault fault, std::string_view address, std::string_view detail) {
    // Each phrase begins with a space, so it joins straight onto the address, and one more space
    // separates the advice.
    std::string text = std::string(address) + std::string(what_happened(fault)) + " " + std::string(what_to_check(fault));
    if (!detail.empty()) text += " (" + std::string(detail) + ")";
    return text;
}

// For status 503 the text is the URL followed by ": HTTP 503".
std::string http_status_error(std::string_view url, int status) {
    return std::string(url) + ": HTTP " + std::to_string(status);
}

std::string job_not_created_message(int status) {
    return "Tarama işi oluşturulamadı (HTTP " + std::to_string(status) + ").";
}

std::string unexpected_reply_message(int status) {
    return "Tarayıcı beklenmeyen yanıt verdi (HTTP " + std::to_string(status) + ").";
}

}  // namespace kavrin::scanner
