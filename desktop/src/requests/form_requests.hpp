#pragma once
// Form requests: the user sends the vendor an image of a blank sheet with four
// describing texts, and lists the requests this installation has sent. The
// images are prepared in the data folder's `talepler`, each in a new file
// "form-{milliseconds}.jpg" created exclusively (never over another one); only
// a regular file that lies inside that folder once its path is made canonical,
// and that is not larger than the cap, is ever sent. Requests carry the
// installation's identity, not the account's token.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_session.hpp"
#include "common/error.hpp"
#include "common/image.hpp"
#include "common/json.hpp"

namespace kavrin::requests {

inline constexpr std::string_view kRequestsFolder = "talepler";
inline constexpr std::string_view kRequestImagePrefix = "form-";
inline constexpr std::string_view kFormRequestsPath = "/v1/form-requests";
// A 300 dpi colour scan of an A4 page is a few megabytes; the body carries it
// as base64 (four thirds) within the agent's time limit.
inline constexpr std::uintmax_t kMaxRequestImageBytes = 8u << 20;
// The endpoint's answers are small lists; more than this is not read.
inline constexpr std::size_t kReplyLimit = 1u << 20;

struct FormRequestMeta {
    std::string name;
    std::string publisher;
    std::string notes;
    std::string contact;
};

Result<FormRequestMeta> read_form_request_meta(const json::Value& value);

// The body of a new request: the four texts trimmed of white space and the
// image in standard base64, members in name order.
std::string form_request_body(const FormRequestMeta& meta, std::string_view image);

// `talepler` in the data folder, created (private) with its parents.
Result<std::filesystem::path> requests_folder(const std::filesystem::path& data_dir);

// The bytes of the image to send: "Geçersiz dosya yolu." unless `image` is a
// regular file inside `folder` after canonicalisation; too large an image is
// refused as well.
Result<std::string> read_request_image(const std::filesystem::path& folder, const std::filesystem::path& image);

// One exchange with the form-request endpoint: GET without a body, POST with
// one. The reply is the service's JSON text as it came.
Result<std::string> form_requests_call(account::AccountSession& session, const std::optional<std::string>& body);

// The blocking parts of the commands.
Result<std::string> my_form_requests(account::AccountSession& session);
Result<std::string> send_form_request(account::AccountSession& session, const std::filesystem::path& data_dir,
                                      const FormRequestMeta& meta, const std::filesystem::path& image);
// A new JPEG (quality 75) in `talepler` of the image file, or of the first
// page of a PDF that is not blank; fails with "Görüntü açılamadı: " and the
// whole cause, or the folder's failure.
Result<std::filesystem::path> import_request_image(const std::filesystem::path& data_dir,
                                                   const std::filesystem::path& path);
// The scanned bytes, unchanged, in a new file in `talepler`.
Result<std::filesystem::path> store_scanned_request_image(const std::filesystem::path& data_dir,
                                                          std::string_view jpeg);

}  // namespace kavrin::requests
