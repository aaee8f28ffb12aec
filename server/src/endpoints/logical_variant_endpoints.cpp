/*
 * Exposes the staff-only steps of merging logical variants as POST routes with JSON bodies, each
 * validated here and passed to LogicalVariants. The steps are extracting attributes in batches,
 * suggesting merge groups by attributes or by label, applying the chosen groups, and confirming or
 * rejecting a pending merge. Every answer is JSON marked no-store. A bad field ends the call
 * through input::InputError or a 400 {error} before LogicalVariants is reached.
 */
#include "endpoints/endpoints.hpp"
#include "shop/money.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;

namespace {

constexpr std::int64_t kMaxId = 999'999'999'999'999;
constexpr std::size_t kMaxCode = 64;
// Caps for one apply-merge body: at most 500 groups, each holding at most 500 external ids.
constexpr std::size_t kMaxGroups = 500;
constexpr std::size_t kMaxGroupItems = 500;

// Lists a group's members for the console; cost is sent as shop::decimal of the stored cents.
nlohmann::json members_json(const std::vector<catalogue::Member>& members) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& m : members)
    list.push_back({{"supplierCode", m.supplier_code},
                    {"externalId", m.external_id},
                    {"cost", shop::decimal(m.cost_cents)}});
  return list;
}

}  // namespace

void add_logical_variant_endpoints(http::Router& router, catalogue::LogicalVariants& variants) {
  router.add({"POST", "/api/admin/logical-variants/extract-attrs", Access::Staff, Body::json},
             [&variants](const http::Call& call) {
               const input::Input& in = call.body;
               auto batch = variants.extract_attributes(in.text("category", kMaxCode),
                                                        in.text("subcategory", kMaxCode),
                                                        in.optional_integer("limit", 1, 200).value_or(40));
               return no_store(HttpResponse::json(
                   200, {{"ok", batch.ok}, {"remaining", batch.remaining}, {"processed", batch.processed}}));
             });

  router.add(
      {"POST", "/api/admin/logical-variants/suggest-merge", Access::Staff, Body::json},
      [&variants](const http::Call& call) {
        const input::Input& in = call.body;
        // Mode defaults to attrs; any value other than attrs or label is refused before suggest
        // runs.
        auto mode = in.optional_text("mode", 16).value_or("attrs");
        if (mode != "attrs" && mode != "label")
          return no_store(HttpResponse::json(400, {{"error", "mode: expected \"attrs\" or \"label\""}}));
        auto groups =
            variants.suggest(in.text("category", kMaxCode), in.text("subcategory", kMaxCode),
                             mode == "label" ? catalogue::SuggestMode::label : catalogue::SuggestMode::attrs);
        nlohmann::json list = nlohmann::json::array();
        for (const auto& g : groups)
          list.push_back({{"groupingKey", g.grouping_key},
                          {"label", g.label},
                          {"confidence", g.confidence},
                          {"members", members_json(g.members)}});
        return no_store(HttpResponse::json(200, {{"groups", list}}));
      });

  router.add(
      {"POST", "/api/admin/logical-variants/apply-merge", Access::Staff, Body::json},
      [&variants](const http::Call& call) {
        const input::Input& in = call.body;
        std::vector<catalogue::ApplyGroup> groups;
        for (const auto& group : in.list("groups", kMaxGroups)) {
          catalogue::ApplyGroup g;
          g.grouping_key = group.optional_text("groupingKey", 400).value_or("");
          // externalIds is read from the raw JSON rather than through Input, so its checks sit
          // here: a missing value, a non-list value or a list longer than 500 fails the whole
          // request.
          const nlohmann::json* ids = group.find("externalIds");
          if (!ids || !ids->is_array() || ids->size() > kMaxGroupItems)
            throw input::InputError("groups.externalIds: expected a list of ids");
          for (const auto& id : *ids) {
            // Each id must be a JSON integer in 1..kMaxId. For example, 0, 1.5 or "7" throws, and
            // then no group is applied.
            if (!id.is_number_integer() || id.get<std::int64_t>() < 1 || id.get<std::int64_t>() > kMaxId)
              throw input::InputError("groups.externalIds: expected a list of ids");
            g.external_ids.push_back(id.get<std::int64_t>());
          }
          groups.push_back(std::move(g));
        }
        auto applied =
            variants.apply(in.text("category", kMaxCode), in.text("subcategory", kMaxCode), groups);
        return no_store(HttpResponse::json(200, {{"applied", applied}}));
      });

  router.add(
      {"POST", "/api/admin/logical-variants/resolve-pending", Access::Staff, Body::json},
      [&variants](const http::Call& call) {
        const input::Input& in = call.body;
        auto action = in.text("action", 16);
        if (action != "confirm" && action != "reject")
          return no_store(HttpResponse::json(400, {{"error", "action: expected \"confirm\" or \"reject\""}}));
        variants.resolve_pending(
            in.integer("lvId", 1, kMaxId), action == "confirm",
            action == "confirm" ? in.optional_integer("targetLvId", 1, kMaxId) : std::nullopt);
        return no_store(HttpResponse::json(200, {{"ok", true}}));
      });
}

}  // namespace morvik::endpoints
