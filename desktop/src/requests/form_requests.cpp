/*
 * Prepares form-request images in the data folder's requests folder and sends them to the vendor's
 * form-request endpoint. Images get into the folder in two ways: import_request_image decodes an
 * image file or the first page of a PDF and re-encodes it as JPEG, and store_scanned_request_image
 * stores scanner bytes as they are. send_form_request reads a chosen file back through
 * read_request_image, builds the JSON body with form_request_body and posts it through
 * form_requests_call; my_form_requests makes the same call without a body. Each entry point that
 * touches the folder first makes sure it exists with requests_folder.
 */
#include "requests/form_requests.hpp"

#include <cerrno>
#include <cstring>

#include "common/atomic_file.hpp"
#include "common/base64.hpp"
#include "common/image_codec.hpp"
#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "common/files.hpp"
#include "common/utf8.hpp"
#include "tool/page_source.hpp"
#include "tool/tool_files.hpp"

namespace kavrin::requests {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInvalidPath = "Geçersiz dosya yolu.";
constexpr std::string_view kImageNotOpened = "Görüntü açılamadı: ";
constexpr std::string_view kUnreadableReply = "sunucunun yanıtı okunamadı";
// JPEG quality passed to encode_jpeg for every imported page.
constexpr int kRequestImageQuality = 75;

// Any failure to reach the service, whether getting the device identity or the transfer itself, is
// reported through the service-unreachable message with the cause inside it.
Error no_connection(const std::string& cause) { return Error(net::service_unreachable_message(cause)); }

Error image_too_large() {
    // The cap is shown in whole megabytes by shifting out 20 bits: 8u << 20 shifted right by 20
    // gives "8".
    return Error("Görüntü dosyası çok büyük (en çok " + std::to_string(kMaxRequestImageBytes >> 20) + " MB)");
}

// A path that tool::names_pdf_page accepts yields the PDF's first page; any other path is decoded
// as an image file.
Result<RgbImage> load_request_page(const fs::path& path) {
    if (tool::names_pdf_page(path)) return tool::load_first_page(path);
    return tool::load_image_file(path);
}

}  // namespace

Result<FormRequestMeta> read_form_request_meta(const json::Value& value) {
    FormRequestMeta meta;
    // Each binding writes into a member of meta; if read_record fails, its error is returned and
    // meta is discarded.
    const json::RecordField fields[] = {
        json::field("name", meta.name, json::read_string),
        json::field("publisher", meta.publisher, json::read_string),
        json::field("notes", meta.notes, json::read_string),
        json::field("contact", meta.contact, json::read_string),
    };
    auto status = json::read_record(value, "FormRequestMeta", fields);
    if (!status) return status.error();
    return meta;
}

std::string form_request_body(const FormRequestMeta& meta, std::string_view image) {
    std::string body;
    {
        // The inner scope ends the writer before body is returned, so anything it writes when
        // destroyed is already in body.
        json::ObjectWriter object(body);
        // The keys are written by hand in alphabetical order (contact, image_b64, name, notes,
        // publisher); a new member must be placed to keep that order.
        json::write_string(object.key("contact"), trim_unicode_white_space(meta.contact));
        // Base64 grows the image by a third: an image at the 8 MiB cap (8,388,608 bytes) becomes
        // about 11,184,812 characters of body.
        json::write_string(object.key("image_b64"), encode_base64(image));
        json::write_string(object.key("name"), trim_unicode_white_space(meta.name));
        json::write_string(object.key("notes"), trim_unicode_white_space(meta.notes));
        json::write_string(object.key("publisher"), trim_unicode_white_space(meta.publisher));
    }
    return body;
}

Result<fs::path> requests_folder(const fs::path& data_dir) {
    const fs::path folder = data_dir / kRequestsFolder;
    // A nonzero code from the folder creation is a system error number and is turned into its
    // text.
    if (const int code = create_private_folders_beneath(data_dir, folder)) return Error(system_error_text(code));
    return folder;
}

Result<std::string> read_request_image(const fs::path& folder, const fs::path& image) {
    // The path is judged with its links and ".." resolved, and the file opened
    // without following a link, so no name can lead outside the folder.
    if (!image.is_absolute() || !path_inside(folder, image)) return Error(kInvalidPath);
    // The read is capped at kMaxRequestImageBytes, and LastLink::Refuse refuses a final path
    // component that is a link.
    FileBytes file = read_whole_file(image, kMaxRequestImageBytes, LastLink::Refuse);
    // A link, a directory or a file that is not regular all get kInvalidPath rather than the
    // system's text.
    if (file.error == ELOOP || file.error == EISDIR || file.error == kNotRegularFile) return Error(kInvalidPath);
    // EFBIG is what the capped read reports for a file over the limit.
    if (file.error == EFBIG) return image_too_large();
    if (file.error != 0) return Error(system_error_text(file.error));
    return std::move(file.bytes);
}

Result<std::string> form_requests_call(account::AccountSession& session, const std::optional<std::string>& body) {
    auto identity = session.device_identity();
    // Without a device identity the request cannot be signed, so this is reported as no
    // connection.
    if (!identity) return no_connection(identity.error().full());
    const std::string url = session.vendor().base + std::string(kFormRequestsPath);
    net::Exchange reply = session.client().call([&](net::Agent& agent) {
        // With a body the request is a JSON POST; without one it is a default Request. The url is
        // set again afterwards because a default Request has none.
        net::Request request = body ? net::json_post(url, *body) : net::Request{};
        request.url = url;
        request.headers.emplace_back("X-Device-Id", identity->id);
        request.headers.emplace_back("X-Device-Token", identity->token);
        // Caps how much of the reply is read.
        request.body_limit = kReplyLimit;
        return agent.send(request);
    });
    if (const net::RequestFailure* failure = net::failure_of(reply)) return no_connection(failure->description);
    const net::Answer& answer = std::get<net::Answer>(reply);
    // Any status outside 200–299 becomes the service's error built from the answer.
    if (answer.status < 200 || answer.status > 299) return net::api_error(answer);
    auto text = answer.text();
    if (!text) return std::move(text).error().context(kUnreadableReply);
    // The text is parsed only to check that it is JSON; the parsed value is dropped and the text
    // is returned as received.
    if (auto parsed = json::parse(*text); !parsed) return std::move(parsed).error().context(kUnreadableReply);
    return text;
}

Result<std::string> my_form_requests(account::AccountSession& session) { return form_requests_call(session, std::nullopt); }

Result<std::string> send_form_request(account::AccountSession& session, const fs::path& data_dir,
                                      const FormRequestMeta& meta, const fs::path& image) {
    // The folder is created first because the image must lie inside it.
    auto folder = requests_folder(data_dir);
    if (!folder) return folder.error();
    auto bytes = read_request_image(*folder, image);
    if (!bytes) return bytes.error();
    return form_requests_call(session, form_request_body(meta, *bytes));
}

Result<fs::path> import_request_image(const fs::path& data_dir, const fs::path& path) {
    auto folder = requests_folder(data_dir);
    if (!folder) return folder.error();
    // Failures while loading, encoding and writing all get the kImageNotOpened prefix followed by
    // the whole cause chain.
    auto page = load_request_page(path);
    if (!page) return Error(std::string(kImageNotOpened) + page.error().full());
    auto jpeg = encode_jpeg(page->view(), kRequestImageQuality);
    if (!jpeg) return Error(std::string(kImageNotOpened) + jpeg.error().full());
    auto written = tool::write_stamped_file(*folder, kRequestImagePrefix, *jpeg);
    if (!written) return Error(std::string(kImageNotOpened) + written.error().full());
    return written;
}

Result<fs::path> store_scanned_request_image(const fs::path& data_dir, std::string_view jpeg) {
    auto folder = requests_folder(data_dir);
    if (!folder) return folder.error();
    // Unlike an import, a failure here is returned without a prefix.
    return tool::write_stamped_file(*folder, kRequestImagePrefix, jpeg);
}

}  // namespace kavrin::requests
