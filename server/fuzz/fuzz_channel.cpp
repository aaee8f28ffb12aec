// libFuzzer target over everything that reads outside input on the sealed
// channel. The first byte picks the reader:
//   0  structured JSON text: decode, then encode and decode again (must agree)
//   1  sealed hex text: open and decode
//   2  the same text sealed with the fuzz key, then opened: reaches the decoder
//      through the real seal
//   3  an /rpc request: "<paths>\n<query>\n<body>" through the batch endpoint
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "channel/payload_transformer.hpp"
#include "channel/structured_value.hpp"
#include "rpc/rpc_endpoint.hpp"
#include "rpc/rpc_error.hpp"
#include "util/log.hpp"

using namespace morvik;

namespace {

const channel::PayloadTransformer& transformer() {
  static const channel::PayloadTransformer instance(*channel::PayloadKey::from_hex(std::string(64, 'c')));
  return instance;
}

const rpc::RpcEndpoint& endpoint() {
  using access::Access;
  static rpc::ProcedureRegistry registry = [] {
    rpc::ProcedureRegistry r;
    r.query("fuzz.echo", Access::Public, [](const rpc::Call& call) { return call.value; });
    r.mutation("fuzz.json", Access::Public,
               [](const rpc::Call& call) { return structured::Value(call.input.value()); });
    // Nobody's token works: every call stops at the gate.
    r.query("fuzz.mine", Access::Customer,
            [](const rpc::Call& call) { return structured::Value(call.customer().id); });
    return r;
  }();
  static const access::NoStaff staff;
  static const access::Gate gate([](const std::string&) { return std::optional<shop::Customer>(); }, staff);
  static const rpc::RpcEndpoint instance(registry, gate, transformer());
  return instance;
}

void round_trip(std::string_view text) {
  structured::Value value;
  try {
    value = structured::decode(text);
  } catch (const structured::StructuredError&) {
    return;
  }
  (void)value.to_json();
  std::string encoded;
  try {
    encoded = structured::encode(value);
  } catch (const structured::StructuredError&) {
    return;  // e.g. a decoded member named "constructor"
  }
  // What we write, we must read back to the same text.
  std::string again = structured::encode(structured::decode(encoded));
  if (again != encoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log::set_enabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      round_trip(text);
      break;
    case 1:
      try {
        (void)transformer().deserialize(text);
      } catch (const channel::TransformError&) {
      }
      break;
    case 2:
      round_trip(transformer().open(transformer().seal(text)));
      break;
    case 3: {
      std::size_t first = text.find('\n');
      std::size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
      std::string_view paths = text.substr(0, first);
      std::string_view query =
          first == std::string_view::npos ? "" : text.substr(first + 1, second - first - 1);
      std::string_view body = second == std::string_view::npos ? "" : text.substr(second + 1);
      for (const char* method : {"GET", "POST"}) (void)endpoint().handle({method, paths, query, body, ""});
      break;
    }
  }
  return 0;
}
