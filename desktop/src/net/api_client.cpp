/*
 * ApiClient holds two agents, one with the system's trust and one with the portable trust, and an
 * order saying which to try first. call tries the preferred agent and, only after a transport
 * failure, the other one; when the other one gets an answer, it becomes the preferred agent for
 * later calls. get, api_error and the helpers turn exchanges and answers into the program's
 * errors.
 */
#include "net/api_client.hpp"

#include "common/json.hpp"
#include "common/json_write.hpp"

namespace kavrin::net {

ApiClient::ApiClient(std::array<std::unique_ptr<Agent>, 2> agents) : agents_(std::move(agents)) {}

std::shared_ptr<ApiClient> ApiClient::create(std::chrono::seconds limit, const VendorConfig& config,
                                             const ProxySources& proxies) {
    // Index 0 is the System agent and index 1 the Portable one; order_ holds these indices.
    return std::make_shared<ApiClient>(std::array<std::unique_ptr<Agent>, 2>{
        build_agent(limit, TlsStack::System, config, proxies),
        build_agent(limit, TlsStack::Portable, config, proxies)});
}

Exchange ApiClient::call(const Attempt& attempt) {
    // The order is copied under the lock and used without it, so concurrent calls may each swap
    // it; the stored order is built from this copy.
    const auto [preferred, other] = order();
    Exchange first = attempt(*agents_[static_cast<std::size_t>(preferred)]);
    const RequestFailure* failure = failure_of(first);
    // An answer of any status, or a failure that is not a transport failure, is returned without
    // trying the other agent.
    if (failure == nullptr || !failure->transport) return first;
    Exchange second = attempt(*agents_[static_cast<std::size_t>(other)]);
    // A second failure leaves the order unchanged and is returned as it is.
    if (answer_of(second) != nullptr) {
        // The pair copied above, reversed: not whatever the pair holds now.
        std::lock_guard lock(order_mutex_);
        order_ = {other, preferred};
    }
    return second;
}

Result<Answer> ApiClient::get(const std::string& address) {
    Exchange exchange = call([&](Agent& agent) {
        Request request;
        request.url = address;
        return agent.send(request);
    });
    if (const RequestFailure* failure = failure_of(exchange)) return Error(service_unreachable_message(failure->description));
    Answer answer = std::get<Answer>(std::move(exchange));
    // Only status 200 counts as success; any other status becomes an error naming it.
    if (answer.status != 200) return Error("sunucu hatası (HTTP " + std::to_string(answer.status) + ")");
    return answer;
}

std::pair<int, int> ApiClient::order() const {
    std::lock_guard lock(order_mutex_);
    return order_;
}

Request json_post(std::string url, std::string body) {
    Request request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"Content-Type", std::string(kJsonContentType)}};
    request.body = std::move(body);
    return request;
}

std::string service_unreachable_message(std::string_view detail) {
    return "Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin. (" + std::string(detail) + ")";
}

Error api_error(const Answer& answer) {
    const Error fallback("Sunucu hatası (HTTP " + std::to_string(answer.status) + ")");
    // A body that did not read whole is not parsed; the error names the status alone.
    if (answer.body_error) return fallback;
    auto parsed = json::parse(answer.body);
    if (!parsed || parsed->kind != json::Kind::Object) return fallback;
    const json::Value* detail = nullptr;
    for (const auto& member : parsed->members) {
        if (member.key != "detail") continue;
        // A "detail" key that appears twice counts as no usable detail.
        if (detail != nullptr) return fallback;  // given twice
        detail = &member.value;
    }
    if (detail == nullptr) return fallback;
    if (detail->kind == json::Kind::String) return Error(detail->text);
    std::string text;
    // A detail that is not a string (an object, array or number) becomes the message as its JSON
    // text.
    json::write_value(text, *detail);
    return Error(text);
}

}  // namespace kavrin::net
