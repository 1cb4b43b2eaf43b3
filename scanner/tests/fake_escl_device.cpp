/*
 * Emulates an eSCL scanner for tests on top of FakeHttpServer. check_scan_settings flattens each
 * posted ScanSettings body into a list of "prefix:name" and "prefix:name=text" strings, and
 * refusal_of compares that list against the scripted capabilities document. FakeEsclDevice::answer
 * runs on the server's thread, picks the scripted reply by method and target suffix, and advances
 * the status and page cursors. All script state is guarded by mutex_, so the test thread may call
 * the setters between requests, and the getters return copies.
 */
#include "fake_escl_device.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <utility>

namespace kavrin::scanner::testing {

namespace {

// libxml2 gives null for missing names, prefixes and content; null becomes "", so the
// concatenations below never see a null pointer.
std::string text_of(const xmlChar* text) { return text == nullptr ? std::string() : reinterpret_cast<const char*>(text); }

// Only the "scan" and "pwg" prefixes are known. Any other prefix, including none, maps to an empty
// namespace, so its elements are reported as faults.
std::string_view namespace_of(std::string_view prefix) {
    if (prefix == "scan") return kEsclNamespace;
    if (prefix == "pwg") return kPwgNamespace;
    return {};
}

// Depth-first in document order: an element is appended before its children, and a leaf carries
// its text. A later faulty element overwrites an earlier fault, so only the last one is kept.
void walk(xmlNode* element, ScanSettingsSeen& seen) {
    const std::string prefix = element->ns == nullptr ? std::string() : text_of(element->ns->prefix);
    const std::string href = element->ns == nullptr ? std::string() : text_of(element->ns->href);
    const std::string name = prefix + ":" + text_of(element->name);
    // An unprefixed element fails even when its default namespace is the eSCL one, because
    // namespace_of("") is empty; it is then recorded under the name ":ScanSettings".
    if (href.empty() || href != namespace_of(prefix)) seen.fault = "element " + name + " in namespace '" + href + "'";
    // An element counts as a leaf when it has no element children; text or other node kinds alone
    // do not make it a branch.
    bool has_elements = false;
    for (xmlNode* child = element->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) has_elements = true;
    if (!has_elements) {
        // xmlNodeGetContent returns a newly allocated string, possibly null, that must be released
        // with xmlFree. The text is kept untrimmed, as in "scan:Intent=Document".
        xmlChar* content = xmlNodeGetContent(element);
        seen.elements.push_back(name + "=" + text_of(content));
        xmlFree(content);
        return;
    }
    seen.elements.push_back(name);
    // Text nodes are noticed only between the children of a branch. Pretty-printed whitespace sets
    // the flag, while a compact document leaves it false.
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) walk(child, seen);
        else if (child->type == XML_TEXT_NODE) seen.text_between_elements = true;
    }
}

// Texts of every element of this local name at or below `node`.
void texts_named(xmlNode* node, std::string_view name, std::vector<std::string>& out) {
    // Only the descendants of node are compared, never node itself. The search continues below a
    // match, so nested elements of the same name are all collected.
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (text_of(child->name) == name) {
            xmlChar* content = xmlNodeGetContent(child);
            std::string text = text_of(content);
            xmlFree(content);
            // Surrounding spaces, tabs and line breaks are trimmed, and text made only of them
            // becomes "". For example, "\n  300\n" yields "300".
            const auto first = text.find_first_not_of(" \t\r\n");
            const auto last = text.find_last_not_of(" \t\r\n");
            out.push_back(first == std::string::npos ? std::string() : text.substr(first, last - first + 1));
        }
        texts_named(child, name, out);
    }
}

// Pre-order search of node's descendants by local name, ignoring namespaces; it returns the first
// match in document order, or null.
xmlNode* first_named(xmlNode* node, std::string_view name) {
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (text_of(child->name) == name) return child;
        if (xmlNode* below = first_named(child, name)) return below;
    }
    return nullptr;
}

// Only leaf entries (those with '=') are looked at; the local name lies between the first ':' and
// the first '='. In "scan:InputSource=Feeder" the colon is at 4 and '=' at 16, so substr(5, 11) is
// "InputSource" and "Feeder" is returned. The first match wins, the value is returned untrimmed as
// sent, and "" means absent.
std::string setting(const ScanSettingsSeen& settings, std::string_view name) {
    for (const std::string& element : settings.elements) {
        const auto equals = element.find('=');
        if (equals == std::string::npos) continue;
        const auto colon = element.find(':');
        if (element.substr(colon + 1, equals - colon - 1) == name) return element.substr(equals + 1);
    }
    return {};
}

bool listed(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// A capabilities document that does not parse gives "", so the job is accepted. The checks run in
// a fixed order, and only the first failing reason is returned.
std::string refusal_of(std::string_view capabilities, const ScanSettingsSeen& settings) {
    xmlDoc* doc = xmlReadMemory(capabilities.data(), static_cast<int>(capabilities.size()), "caps.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return {};
    std::string refusal;
    xmlNode* root = xmlDocGetRootElement(doc);
    // A missing InputSource gives "", which selects the Platen section; if that section is absent,
    // the reason reads "no ".
    const std::string source = setting(settings, "InputSource");
    // "Feeder" selects the Adf section. Any other value, including "Platen" or "", selects Platen.
    xmlNode* section = first_named(root, source == "Feeder" ? "Adf" : "Platen");
    if (section == nullptr) {
        refusal = "no " + source;
    } else {
        // For the feeder, the simplex caps are searched when present, so other blocks inside Adf
        // are not counted; otherwise the whole Adf section is searched.
        if (source == "Feeder") {
            if (xmlNode* simplex = first_named(section, "AdfSimplexInputCaps")) section = simplex;
        }
        std::vector<std::string> resolutions, modes, formats;
        texts_named(section, "XResolution", resolutions);
        texts_named(section, "ColorMode", modes);
        texts_named(section, "DocumentFormat", formats);
        // Both format element names feed one list, which is checked only against the settings'
        // DocumentFormat.
        texts_named(section, "DocumentFormatExt", formats);
        const std::string x = setting(settings, "XResolution");
        const std::string y = setting(settings, "YResolution");
        // The resolution check runs even when the section lists none, so an empty list refuses
        // every job. Differing X and Y also refuse: 300 and 600 give "resolution 300x600". Mode
        // and format are checked only when the section lists at least one.
        if (!listed(resolutions, x) || x != y) refusal = "resolution " + x + "x" + y;
        else if (!modes.empty() && !listed(modes, setting(settings, "ColorMode")))
            refusal = "colour mode " + setting(settings, "ColorMode");
        else if (!formats.empty() && !listed(formats, setting(settings, "DocumentFormat")))
            refusal = "format " + setting(settings, "DocumentFormat");
    }
    xmlFreeDoc(doc);
    return refusal;
}

// Faults are reported in the result and never thrown; a body that is not well formed leaves
// elements empty.
ScanSettingsSeen check_scan_settings(std::string_view body) {
    ScanSettingsSeen seen;
    // No network, no entity substitution: the document is only looked at.
    xmlDoc* doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), "ScanSettings.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) {
        seen.fault = "not well formed";
        return seen;
    }
    // Both values come from the XML declaration, and a null value is recorded as "".
    seen.xml_version = text_of(doc->version);
    seen.xml_encoding = text_of(doc->encoding);
    xmlNode* root = xmlDocGetRootElement(doc);
    // Only the local name is checked here; walk then checks the namespace of the root and of every
    // element below it.
    if (root == nullptr || text_of(root->name) != "ScanSettings") {
        seen.fault = "root is not ScanSettings";
    } else {
        // walk may replace the empty fault with the last namespace fault it finds.
        walk(root, seen);
    }
    xmlFreeDoc(doc);
    return seen;
}

// state and adf_state are inserted verbatim without XML escaping, so a test can script any value,
// e.g. status_document("Idle", "ScannerAdfLoaded").
std::string status_document(std::string_view state, std::optional<std::string_view> adf_state) {
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      "\n<scan:ScannerStatus xmlns:scan=\"" + std::string(kEsclNamespace) +
                      "\" xmlns:pwg=\"" + std::string(kPwgNamespace) + "\">\n  <pwg:Version>2.63</pwg:Version>\n"
                      "  <pwg:State>" + std::string(state) + "</pwg:State>\n";
    // Without adf_state, the AdfState element is left out altogether.
    if (adf_state) out += "  <scan:AdfState>" + std::string(*adf_state) + "</scan:AdfState>\n";
    out += "</scan:ScannerStatus>\n";
    return out;
}

FakeReply status_reply(std::string_view state, std::optional<std::string_view> adf_state) {
    FakeReply reply;
    reply.headers = {{"Content-Type", "text/xml"}};
    reply.body = status_document(state, adf_state);
    return reply;
}

// The status stays at the default 200.
FakeReply page_reply(std::string bytes) {
    FakeReply reply;
    reply.headers = {{"Content-Type", "image/jpeg"}};
    reply.body = std::move(bytes);
    return reply;
}

// Also used for the device's own 404 and 409 answers; it sets no Content-Type.
FakeReply status_only(int status) {
    FakeReply reply;
    reply.status = status;
    return reply;
}

// The value is sent unchanged, so it may be relative, absolute, or name another host.
FakeReply created_reply(std::string location) {
    FakeReply reply;
    reply.status = 201;
    reply.headers = {{"Location", std::move(location)}};
    return reply;
}

FakeReply capabilities_reply(std::string document) {
    FakeReply reply;
    reply.headers = {{"Content-Type", "text/xml"}};
    reply.body = std::move(document);
    return reply;
}

// root_ is declared first, so it is already set when created_ builds its Location. By default,
// capabilities answer 404 (which turns off refusal checks), status reports Idle with a loaded
// feeder forever, every job is created as "/eSCL/ScanJobs/1" for the default root, and no pages
// are offered.
FakeEsclDevice::FakeEsclDevice(std::string address, std::string root, std::uint16_t port)
    : root_(std::move(root)),
      capabilities_(status_only(404)),
      status_{status_reply("Idle", "ScannerAdfLoaded")},
      created_(created_reply("/" + root_ + "/ScanJobs/1")),
      after_pages_(status_only(404)),
      server_(std::move(address), [this](const FakeRequest& request) { return answer(request); }, port) {}

// The resolution list and the feeder flag are fixed values, not read from the scripted
// capabilities.
ScannerInfo FakeEsclDevice::scanner() const {
    ScannerInfo info;
    info.id = "fake-escl";
    info.name = "Fake eSCL";
    info.host = host();
    info.port = port();
    info.root = root_;
    info.has_adf = true;
    info.resolutions = {300};
    return info;
}

void FakeEsclDevice::set_capabilities(FakeReply reply) {
    std::lock_guard lock(mutex_);
    capabilities_ = std::move(reply);
}

// Rewinds the cursor, so the new list is answered from its first entry.
void FakeEsclDevice::set_status(std::vector<FakeReply> replies) {
    std::lock_guard lock(mutex_);
    status_ = std::move(replies);
    status_next_ = 0;
}

void FakeEsclDevice::set_job_created(FakeReply reply) {
    std::lock_guard lock(mutex_);
    created_ = std::move(reply);
}

// Also rewinds the page cursor.
void FakeEsclDevice::set_pages(std::vector<FakeReply> replies) {
    std::lock_guard lock(mutex_);
    pages_ = std::move(replies);
    pages_next_ = 0;
}

void FakeEsclDevice::set_after_pages(FakeReply reply) {
    std::lock_guard lock(mutex_);
    after_pages_ = std::move(reply);
}

// Reads the server's own log under the server's lock rather than mutex_, so the log includes
// requests that were answered 404.
std::vector<std::string> FakeEsclDevice::request_lines() const {
    std::vector<std::string> lines;
    for (const auto& request : server_.requests()) lines.push_back(request.method + " " + request.target);
    return lines;
}

std::vector<std::string> FakeEsclDevice::refusals() const {
    std::lock_guard lock(mutex_);
    return refusals_;
}

std::vector<ScanSettingsSeen> FakeEsclDevice::scan_settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// Requests are matched by method and target suffix, so any root or job path works, while a target
// with a query string matches nothing and gets 404. mutex_ is released when this returns, before
// the server runs the reply's on_request, so that hook may call the setters.
FakeReply FakeEsclDevice::answer(const FakeRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string_view target = request.target;
    // Each call returns a copy; the stored reply stays unchanged.
    if (request.method == "GET" && target.ends_with("/ScannerCapabilities")) return capabilities_;
    if (request.method == "GET" && target.ends_with("/ScannerStatus")) {
        // With no status replies scripted, every status request gets 404.
        if (status_.empty()) return status_only(404);
        // The index clamps to the last reply once the cursor passes the end: with three replies,
        // successive requests get 0, 1, 2, 2, 2 and so on.
        const auto index = std::min(status_next_, status_.size() - 1);
        if (status_next_ < status_.size()) ++status_next_;
        return status_[index];
    }
    if (request.method == "POST" && target.ends_with("/ScanJobs")) {
        // Settings are kept even when the job is then refused, so scan_settings() has one entry
        // per POST.
        settings_.push_back(check_scan_settings(request.body));
        // Refusals apply only while capabilities are answered with 200; under the default 404,
        // every job is accepted.
        if (capabilities_.status == 200) {
            if (std::string refusal = refusal_of(capabilities_.body, settings_.back()); !refusal.empty()) {
                refusals_.push_back(std::move(refusal));
                return status_only(409);
            }
        }
        // The same created reply answers every accepted POST, so the job path never changes.
        return created_;
    }
    if (request.method == "GET" && target.ends_with("/NextDocument")) {
        // Page replies are consumed one per request across all jobs; after the last one,
        // after_pages_ repeats.
        if (pages_next_ < pages_.size()) return pages_[pages_next_++];
        return after_pages_;
    }
    // A DELETE of any target answers 200 with no body.
    if (request.method == "DELETE") return status_only(200);
    return status_only(404);
}

}  // namespace kavrin::scanner::testing
