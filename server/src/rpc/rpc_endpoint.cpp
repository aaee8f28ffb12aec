#include "rpc/rpc_endpoint.hpp"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "input/input.hpp"
#include "rpc/rpc_error.hpp"
#include "util/log.hpp"
#include "util/url_codec.hpp"

namespace morvik::rpc {

namespace {

using structured::Value;

// What a call brings: its sealed input (nullopt: undefined) or why the
// request part that carried it was unusable.
struct CallInput {
  std::optional<std::string> sealed;
  std::optional<RpcError> error;
};

std::vector<CallInput> read_inputs(std::optional<std::string_view> raw, std::size_t count, bool batch) {
  std::vector<CallInput> inputs(count);
  if (!raw || raw->empty()) return inputs;
  auto fail_all = [&](ErrorCode code, const char* message) {
    for (auto& input : inputs) input.error = RpcError(code, message);
    return inputs;
  };
  nlohmann::json document;
  try {
    document = input::parse_json(*raw);
  } catch (const input::InputError&) {
    return fail_all(ErrorCode::ParseError, "Request input is not valid JSON");
  }
  auto read_one = [](const nlohmann::json& value, CallInput& input) {
    if (value.is_string())
      input.sealed = value.get<std::string>();
    else if (!value.is_null())
      input.error = RpcError(ErrorCode::BadRequest, "Input must be sealed text");
  };
  if (!batch) {
    read_one(document, inputs[0]);
    return inputs;
  }
  if (!document.is_object()) return fail_all(ErrorCode::BadRequest, "Batch input must be an object");
  for (std::size_t i = 0; i < count; ++i)
    if (auto it = document.find(std::to_string(i)); it != document.end()) read_one(*it, inputs[i]);
  return inputs;
}

Value error_shape(const RpcError& error, std::string_view path) {
  return Value::object({
      {"message", Value(error.message())},
      {"code", Value(json_rpc_code(error.code()))},
      {"data", Value::object({{"code", Value(code_name(error.code()))},
                              {"httpStatus", Value(http_status(error.code()))},
                              {"path", Value(path)}})},
  });
}

}  // namespace

RpcResponse RpcEndpoint::handle(const RpcRequest& request) const {
  const bool batch = [&] {
    auto flag = url::query_value(request.query, "batch");
    return flag && (*flag == "1" || *flag == "true");
  }();

  std::vector<std::string> paths;
  std::string joined = url::percent_decode(request.paths).value_or(std::string(request.paths));
  if (batch) {
    std::size_t start = 0;
    while (true) {
      std::size_t comma = joined.find(',', start);
      paths.push_back(joined.substr(start, comma - start));
      if (comma == std::string::npos || paths.size() > max_calls_) break;
      start = comma + 1;
    }
  } else {
    paths.push_back(std::move(joined));
  }

  auto single_error = [&](const RpcError& error) {
    std::string body = "{\"error\":\"" + transformer_.serialize(error_shape(error, "")) + "\"}";
    return RpcResponse{http_status(error.code()), std::move(body)};
  };
  if (request.body_too_large)
    return single_error(RpcError(ErrorCode::PayloadTooLarge, "Request body too large"));
  if (paths.size() > max_calls_)
    return single_error(RpcError(ErrorCode::PayloadTooLarge, "Too many calls in one batch"));

  std::optional<ProcedureKind> kind;
  if (request.method == "GET") kind = ProcedureKind::Query;
  if (request.method == "POST") kind = ProcedureKind::Mutation;
  if (!kind)
    return single_error(RpcError(ErrorCode::MethodNotSupported, "Only GET and POST requests are supported"));

  std::optional<std::string> query_input;
  std::optional<std::string_view> raw_input;
  if (*kind == ProcedureKind::Query) {
    query_input = url::query_value(request.query, "input");
    if (query_input) raw_input = *query_input;
  } else {
    raw_input = request.body;
  }
  std::vector<CallInput> inputs = read_inputs(raw_input, paths.size(), batch);

  // Each call's answer as text, sealed later straight into the body.
  using Answer = std::shared_ptr<const channel::HashedText>;
  std::vector<std::variant<Answer, RpcError>> outcomes;
  outcomes.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    std::variant<Answer, RpcError> outcome = [&]() -> std::variant<Answer, RpcError> {
      const Procedure* procedure = registry_.find(path);
      if (!procedure) return RpcError(ErrorCode::NotFound, "No procedure found on path \"" + path + "\"");
      if (procedure->kind != *kind) {
        bool is_query = procedure->kind == ProcedureKind::Query;
        return RpcError(ErrorCode::MethodNotSupported,
                        std::string("Unsupported ") + std::string(request.method) + "-request to " +
                            (is_query ? "query" : "mutation") + " procedure at path \"" + path + "\"");
      }
      if (inputs[i].error) return *inputs[i].error;
      Value input;
      std::string input_text;  // empty: undefined
      if (inputs[i].sealed) {
        auto invalid = [&](const std::exception& e) {
          log::warn("rpc.input", "path=" + path + " reason=\"" + e.what() + "\"");
          return RpcError(ErrorCode::BadRequest, "Invalid input");
        };
        try {
          input_text = transformer_.open(*inputs[i].sealed);
          input = structured::decode(input_text);
        } catch (const channel::TransformError& e) {
          return invalid(e);
        } catch (const structured::StructuredError& e) {
          return invalid(e);
        }
      }
      auto answer = [&] {
        return structured::encode(run_call(*procedure, path, input, gate_, request.authorization,
                                           request.client, request.idempotency_key));
      };
      try {
        if (answers_ && procedure->reuse == Reuse::UntilDataChanges)
          return answers_->answer(path + '\n' + input_text, answer);
        return std::make_shared<const channel::HashedText>(answer());
      } catch (const RpcError& e) {
        return e;
      } catch (const std::exception& e) {
        log::error("rpc.failure", "path=" + path + " reason=\"" + e.what() + "\"");
        return RpcError(ErrorCode::InternalServerError, "Internal server error");
      }
    }();
    outcomes.push_back(std::move(outcome));
  }

  // Each answer sealed straight into the body: they are the bulk of it, and
  // are neither copied nor given buffers of their own.
  RpcResponse response;
  std::size_t size = 2;
  for (const auto& outcome : outcomes)
    if (auto* answer = std::get_if<Answer>(&outcome))
      size += channel::PayloadTransformer::sealed_size((*answer)->text.size()) + 24;
  response.body.reserve(size);
  if (batch) response.body += '[';
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (i) response.body += ',';
    int status = 200;
    if (auto* answer = std::get_if<Answer>(&outcomes[i])) {
      response.body += "{\"result\":{\"data\":\"";
      transformer_.seal_to(response.body, **answer);
      response.body += "\"}}";
    } else {
      const auto& error = std::get<RpcError>(outcomes[i]);
      response.body += "{\"error\":\"";
      response.body += transformer_.serialize(error_shape(error, paths[i]));
      response.body += "\"}";
      status = http_status(error.code());
    }
    if (i == 0)
      response.status = status;
    else if (status != response.status)
      response.status = 207;
  }
  if (batch) response.body += ']';
  return response;
}

}  // namespace morvik::rpc
