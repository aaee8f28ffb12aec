#include "orders/sandbox_supplier.hpp"

#include <openssl/rand.h>

#include "store/catalogue_store.hpp"

namespace morvik::orders {

namespace {
std::string random_text(std::size_t length, std::string_view alphabet) {
  std::string bytes(length, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length)) != 1)
    throw SupplierError("no random source");
  std::string out;
  for (unsigned char b : bytes) out += alphabet[b % alphabet.size()];
  return out;
}
}  // namespace

std::string sandbox_credential() {
  constexpr std::string_view lower = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::string_view mixed = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  return "sb" + random_text(10, lower) + "@outlook.com----" + random_text(14, mixed);
}

std::vector<std::string> SandboxSupplier::purchase(store::Connection& c, const store::Order& order) {
  if (!order.variant_id) throw SupplierError("the order names no variant");
  (void)c;  // the order took its units off the stock when it was placed
  if (refusing) throw SupplierError("the supplier refused the order");
  std::vector<std::string> credentials;
  for (std::int64_t i = 0; i < order.quantity; ++i) credentials.push_back(sandbox_credential());
  return credentials;
}

}  // namespace morvik::orders
