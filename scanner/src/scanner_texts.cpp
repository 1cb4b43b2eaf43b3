#include "scanner/scanner_texts.hpp"

namespace kavrin::scanner {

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
