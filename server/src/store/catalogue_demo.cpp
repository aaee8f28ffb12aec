/*
 * Fills an empty catalogue with a fixed demo shop inside one write transaction. It writes platform
 * categories and subcategories, 'social' products with their types and variants, 'legacy'
 * products, supplier listings including one proposed merge, a recent-purchases feed, supplier
 * category links and an exchange rate. The data sits in static tables and builder functions, and
 * seed_demo_shop walks them in a fixed order, turning -1 numbers and null texts into NULL through
 * number() and text(). Every pool that holds stock gets credentials from one CredentialMaker with
 * a fixed seed. Nothing is written when any of three catalogue tables already has rows.
 */
#include "store/catalogue_demo.hpp"

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "store/settings_store.hpp"

namespace morvik::store {

namespace {

// ----------------------------------------------------------------- data ----
// Prices: US-dollar cents for types and variants, yuan cents for older
// products. -1 marks an absent number, nullptr an absent text.

struct Labels {
  // Each language is optional, and a null pointer is stored as NULL through text(). Initialisers
  // that give only zh and en therefore leave ja and ko unset.
  const char* zh = nullptr;
  const char* en = nullptr;
  const char* ja = nullptr;
  const char* ko = nullptr;
};

// How the generated credentials of a pool look.
enum class Login { Phone, Email, Username, Code };
struct CredentialStyle {
  // Chooses the format in CredentialMaker::make. A detail given with a Username style, such as
  // "ig", is never read.
  Login login = Login::Username;
  const char* detail = "";  // phone: country code; email: domain; code: prefix
};

// One sellable option of a type. A pool variant gets a pool key and generated credentials. A
// direct variant gets neither and carries its stock and order cap as numbers instead.
struct DemoVariant {
  const char* external_id;
  // Most variants leave this null, which is stored as NULL.
  const char* logical_variant_id = nullptr;
  Labels label{};
  const char* desc_zh = nullptr;
  const char* desc_en = nullptr;
  // -1 stores NULL in sell_price_cents. Many variants leave it unset while their type carries a
  // price.
  int sell_price = -1;
  int origin_price = -1;
  // Picks sourcing_mode "direct" or "pool" and decides how units and max_orderable are written.
  bool direct = false;
  int units = 0;           // pool: credentials to generate; direct: the supplier's stock
  // Because number() only drops negatives, a value of 0 is stored as 0, not NULL. Pool variants
  // ignore this field and always store NULL.
  int max_orderable = -1;  // direct only; -1: the stock
  // Read only for pool variants; the default style makes username credentials.
  CredentialStyle style{};
};

// Each type becomes a product_types row, plus a platform subcategory under the product's category
// with key as its code.
struct DemoType {
  const char* key;
  Labels label{};
  int sell_price;
  int origin_price = -1;
  // min_order_qty and order_step are copied to both the type row and its subcategory row.
  int min_order_qty = 1;
  int order_step = 1;
  // Type-level text in up to four languages; each absent language is stored as NULL.
  Labels content{};
  std::vector<DemoVariant> variants{};
};

// Ids are explicit and go into the same products table as the legacy list. This list uses 1 to 14,
// and the legacy list uses 15 to 20.
struct DemoProduct {
  int id;
  const char* title;
  const char* title_en;
  const char* category;
  const char* icon = nullptr;
  // zh and en also feed content_segments through segments_of. ja and ko only fill their own
  // description columns.
  Labels description{};
  std::vector<DemoType> types{};
};

// A product sold from a single pool keyed "product-<id>", with no types or variants.
struct DemoLegacyProduct {
  int id;
  const char* title;
  const char* title_en;
  const char* category;
  int price;  // yuan cents
  int origin_price = -1;
  // The number of credentials generated into the pool. With 0, the pool key is still set but the
  // pool stays empty.
  int units = 0;
  Labels content{};  // zh and en only
  CredentialStyle style{};
};

// Rows of kSupplierItems are written positionally in this field order: id, zh title, en title,
// category code, subcategory code, minimum price, maximum price, stock, rating and reject rate.
struct DemoSupplierItem {
  int id;
  const char* title;
  const char* title_en;
  const char* category;
  const char* subcategory;
  int min_price;
  // -1 stores NULL in max_price_cents.
  int max_price = -1;
  int stock = 0;
  // Rating and reject rate are written as given; some items carry 0 for both.
  double rating = 0;
  double reject_rate = 0;
};

// The same goods from another supplier (or another listing of the same one),
// at another cost and stock, for the console's merging to work on. Some hold
// a local pool; one arrives as a proposed merge awaiting review.
struct DemoEquivalentItem {
  // Ids 21 to 26 go into the same supplier_items table as the 1 to 12 of kSupplierItems.
  int id;
  const char* supplier_code;
  const char* title;
  const char* title_en;
  const char* category;
  const char* subcategory;
  // Stored as min_price_cents; no maximum price, rating or reject rate is written for these items.
  int cost;
  int stock = 0;
  // A value above 0 creates pool "supplier-item-<id>" and fills it with that many email
  // credentials.
  int pool_units = 0;
  int pending_into = 0;  // the item whose variant it is proposed to join
  // Stored only on the pending_review variant, and only when pending_into is set.
  double confidence = 0;
};

// code is the value products, supplier items and subcategories name as their category; icon is
// stored as given.
struct DemoCategory {
  const char* code;
  const char* icon;
  Labels label{};
};

// platform names a category code. The row's category_id is looked up from that code at insert
// time, so categories must be inserted first.
struct DemoSubcategory {
  const char* platform;
  const char* name;
  Labels label{};
};

// A null email is stored as NULL.
struct DemoPurchase {
  const char* email;
  int quantity;
  const char* title;
  const char* title_en;
};

// List position becomes sort_order, running 0 to 12.
const std::vector<DemoCategory> kCategories = {
    {"telegram", "telegram", {"Telegram", "Telegram", "Telegram", "Telegram"}},
    {"gmail", "gmail", {"Gmail", "Gmail", "Gmail", "Gmail"}},
    {"instagram", "instagram", {"Instagram", "Instagram", "Instagram", "Instagram"}},
    {"twitter", "twitter", {"Twitter", "Twitter", "Twitter", "Twitter"}},
    {"tiktok", "tiktok", {"TikTok", "TikTok", "TikTok", "TikTok"}},
    {"facebook", "facebook", {"Facebook", "Facebook", "Facebook", "Facebook"}},
    {"reddit", "reddit", {"Reddit", "Reddit"}},
    {"linkedin", "linkedin", {"LinkedIn", "LinkedIn"}},
    {"vk", "vk", {"VK", "VK"}},
    {"odnoklassniki", "odnoklassniki", {"OK", "Odnoklassniki"}},
    {"games", "gamepad", {"游戏账号", "Games", "ゲームアカウント", "게임 계정"}},
    {"other-accounts", "user-circle", {"其他账号", "Other Accounts", "その他のアカウント", "기타 계정"}},
    {"other-emails", "envelope", {"其他邮箱", "Other Emails"}},
};

// These fourteen rows take sort_order 0 to 13. Subcategories made from product types continue the
// same counter from 14.
const std::vector<DemoSubcategory> kSubcategories = {
    {"instagram", "PVA", {"手机验证号", "Phone-verified", "電話認証済み", "전화 인증"}},
    {"twitter", "Aged", {"老号", "Aged"}},
    {"facebook", "Aged", {"老号", "Aged"}},
    {"reddit", "Aged", {"老号", "Aged"}},
    {"vk", "PVA", {"手机验证号", "Phone-verified"}},
    {"other-accounts", "AI accounts", {"AI 账号", "AI accounts", "AIアカウント", "AI 계정"}},
    {"other-accounts", "Marketplace", {"电商平台", "Marketplace", "マーケットプレイス", "마켓플레이스"}},
    {"other-accounts", "Snapchat", {"Snapchat", "Snapchat"}},
    {"other-accounts", "Twitch", {"Twitch", "Twitch"}},
    {"other-accounts", "Other", {"其他", "Other", "その他", "기타"}},
    {"games", "Discord", {"Discord", "Discord"}},
    {"games", "Steam", {"Steam", "Steam"}},
    {"other-emails", "Yahoo", {"雅虎邮箱", "Yahoo"}},
    {"other-emails", "GMX", {"GMX 邮箱", "GMX"}},
};

// Shared styles for email credentials on a fixed domain.
const CredentialStyle kGmail{Login::Email, "gmail.com"};
const CredentialStyle kOutlook{Login::Email, "outlook.com"};

// Builds a fresh vector on each call, with all prices in US-dollar cents. The first type's first
// variant becomes pool "product-1/tg-us" with 12 credentials, each "+1", ten digits, "----" and a
// password. Its neighbour with units 0 gets a pool key but no credentials. The direct variant
// "tdata-eu" stores direct_stock 5 and max_orderable_qty 0, while a direct variant without
// max_orderable stores NULL there.
std::vector<DemoProduct> demo_products() {
  return {
      {.id = 1,
       .title = "Telegram 老号",
       .title_en = "Telegram Aged Accounts",
       .category = "telegram",
       .description =
           {"## 关于 Telegram 老号\n\n注册时间均在 **6 "
            "个月以上**，已完成手机验证，适合群组运营与客服接待。\n\n"
            "- 发货内容：手机号与登录密码\n- 首次登录建议使用与号码所属国家一致的代理\n- "
            "登录后请立即修改两步验证密码",
            "## About aged Telegram accounts\n\nEvery account is **over 6 months old** and phone-verified; "
            "suited to "
            "running groups and customer support.\n\n- You receive: phone number and password\n"
            "- Log in first through a proxy in the number's country\n- Change the two-step password right "
            "after logging in",
            "## Telegram 古いアカウントについて\n\n登録から **6 か月以上** 経過し、電話認証済みです。",
            "## Telegram 오래된 계정 안내\n\n가입 후 **6개월 이상** 지난 전화 인증 계정입니다."},
       .types =
           {{.key = "tg-protocol",
             .label = {"协议号 (session + json)", "Protocol (session + json)", "プロトコル (session + json)",
                       "프로토콜 (session + json)"},
             .sell_price = 180,
             .origin_price = 250,
             .content =
                 {"协议号以 `session` 与 `json` 文件形式交付，可直接导入常见的群发与托管工具。\n\n"
                  "> 请勿在同一 IP 下同时登录超过 5 个账号。",
                  "Delivered as `session` and `json` files that import into the usual bulk and hosting "
                  "tools.\n\n> Do not log in to more than 5 accounts from one IP at a time."},
             .variants = {{.external_id = "tg-us",
                           .logical_variant_id = "lv-tg-us",
                           .label = {"美国 +1", "United States +1", "アメリカ +1", "미국 +1"},
                           .desc_zh = "美国虚拟号段注册，**注册满 1 年**。",
                           .desc_en = "US virtual number, **aged 1 year+**.",
                           .sell_price = 260,
                           .origin_price = 320,
                           .units = 12,
                           .style = {Login::Phone, "1"}},
                          {.external_id = "tg-uk",
                           .logical_variant_id = "lv-tg-uk",
                           .label = {"英国 +44", "United Kingdom +44", "イギリス +44", "영국 +44"},
                           .sell_price = 240,
                           .units = 9,
                           .style = {Login::Phone, "44"}},
                          {.external_id = "tg-id",
                           .logical_variant_id = "lv-tg-id",
                           .label = {"印尼 +62", "Indonesia +62", "インドネシア +62", "인도네시아 +62"},
                           .sell_price = 150,
                           .units = 25,
                           .style = {Login::Phone, "62"}},
                          {.external_id = "tg-br",
                           .label = {"巴西 +55", "Brazil +55", "ブラジル +55", "브라질 +55"},
                           .sell_price = 170,
                           .units = 0,
                           .style = {Login::Phone, "55"}},
                          {.external_id = "tg-in",
                           .label = {"印度 +91", "India +91", "インド +91", "인도 +91"},
                           .sell_price = 140,
                           .units = 18,
                           .style = {Login::Phone, "91"}},
                          {.external_id = "tg-vn",
                           .label = {"越南 +84", "Vietnam +84", "ベトナム +84", "베트남 +84"},
                           .sell_price = 160,
                           .units = 7,
                           .style = {Login::Phone, "84"}},
                          {.external_id = "tg-ph",
                           .label = {"菲律宾 +63", "Philippines +63", "フィリピン +63", "필리핀 +63"},
                           .sell_price = 150,
                           .units = 0,
                           .style = {Login::Phone, "63"}},
                          {.external_id = "tg-kz",
                           .label = {"哈萨克斯坦 +7", "Kazakhstan +7", "カザフスタン +7", "카자흐스탄 +7"},
                           .sell_price = 210,
                           .units = 4,
                           .style = {Login::Phone, "7"}}}},
            {.key = "tg-tdata",
             .label = {"TData 直登号", "TData (desktop login)", "TData (デスクトップ)", "TData (데스크톱)"},
             .sell_price = 320,
             .content = {"TData 文件夹可直接放入 Telegram Desktop 目录登录，无需验证码。",
                         "Drop the TData folder into Telegram Desktop and log in without a code."},
             .variants = {{.external_id = "tdata-us",
                           .label = {"美国 TData", "US TData", "米国 TData", "미국 TData"},
                           .units = 6,
                           .style = {Login::Phone, "1"}},
                          {.external_id = "tdata-eu",
                           .label = {"欧洲 TData (供应商直发)", "EU TData (from supplier)", "欧州 TData",
                                     "유럽 TData"},
                           .sell_price = 350,
                           .direct = true,
                           .units = 5,
                           .max_orderable = 0},
                          {.external_id = "tdata-asia",
                           .label = {"亚洲 TData (供应商直发)", "Asia TData (from supplier)", "アジア TData",
                                     "아시아 TData"},
                           .sell_price = 290,
                           .direct = true,
                           .units = 30,
                           .max_orderable = 10}}}}},
      {.id = 2,
       .title = "Gmail 账号",
       .title_en = "Gmail Accounts",
       .category = "gmail",
       .description =
           {"Gmail 账号均为真实手机号验证注册，支持 IMAP 与 "
            "POP3。\n\n发货格式：`邮箱----密码`，部分附带辅助邮箱。",
            "Every Gmail account was verified with a real phone number and supports IMAP and POP3.\n\n"
            "Format: `email----password`, some with a recovery address."},
       .types =
           {{.key = "gmail-fresh",
             .label = {"新注册 Gmail", "Fresh Gmail", "新規 Gmail", "신규 Gmail"},
             .sell_price = 85,
             .variants = {{.external_id = "fresh-us",
                           .label = {"美国 IP 注册", "Registered from US IP", "米国 IP 登録", "미국 IP 가입"},
                           .units = 60,
                           .style = kGmail},
                          {.external_id = "fresh-mix",
                           .label = {"混合 IP 注册", "Mixed IPs", "混合 IP", "혼합 IP"},
                           .sell_price = 70,
                           .units = 35,
                           .style = kGmail}}},
            {.key = "gmail-bulk",
             .label = {"批量 Gmail (3 个起)", "Gmail in bulk (from 3)", "まとめ買い Gmail", "대량 Gmail"},
             .sell_price = 65,
             .min_order_qty = 3,
             .order_step = 2,
             .content = {"批量购买 **3 个起**，每次增加 2 个，适合团队分发。",
                         "Bought **from 3 units** in steps of 2; made for teams."},
             .variants = {{.external_id = "bulk-pva",
                           .label = {"手机验证", "Phone-verified", "電話認証済み", "전화 인증"},
                           .units = 40,
                           .style = kGmail},
                          {.external_id = "bulk-2020",
                           .label = {"2020 年老号", "Aged (2020)", "2020 年", "2020년"},
                           .sell_price = 150,
                           .units = 15,
                           .style = kGmail}}},
            {.key = "gmail-aged",
             .label = {"Gmail 老号 (2015-2018)", "Aged Gmail (2015-2018)", "古い Gmail", "오래된 Gmail"},
             .sell_price = 480,
             .variants = {{.external_id = "aged-2016",
                           .label = {"2016 年注册", "Registered 2016", "2016 年登録", "2016년 가입"},
                           .units = 5,
                           .style = kGmail},
                          {.external_id = "aged-2018",
                           .label = {"2018 年注册", "Registered 2018", "2018 年登録", "2018년 가입"},
                           .sell_price = 380,
                           .units = 0,
                           .style = kGmail}}}}},
      {.id = 3,
       .title = "ChatGPT Plus 共享号",
       .title_en = "ChatGPT Plus Shared Account",
       .category = "other-accounts",
       .icon = "chatgpt",
       .description =
           {"ChatGPT Plus 会员，支持 GPT-4o 与高级语音。共享号请勿修改密码与绑定信息。",
            "ChatGPT Plus membership with GPT-4o and advanced voice. Do not change the password or linked "
            "details of a shared account."},
       .types = {{.key = "plus-shared",
                  .label = {"5 人共享 · 月卡", "Shared by 5 · 30 days", "5 人共有 · 30 日",
                            "5인 공유 · 30일"},
                  .sell_price = 699,
                  .origin_price = 999,
                  .variants = {{.external_id = "plus-30d",
                                .label = {"30 天", "30 days", "30 日", "30일"},
                                .desc_zh = "到期前 3 天可续费，续费后账号不变。",
                                .desc_en = "Renew up to 3 days before expiry and keep the same account.",
                                .units = 20,
                                .style = kOutlook}}},
                 {.key = "plus-solo",
                  .label = {"独享 · 月卡", "Private · 30 days", "専用 · 30 日", "단독 · 30일"},
                  .sell_price = 1999,
                  .variants = {{.external_id = "plus-solo-30d",
                                .label = {"独享 30 天", "Private 30 days", "専用 30 日", "단독 30일"},
                                .direct = true,
                                .units = 8,
                                .max_orderable = 3}}}}},
      {.id = 4,
       .title = "Instagram 老号",
       .title_en = "Instagram Aged Accounts",
       .category = "instagram",
       .description =
           {"Instagram 老号，注册满 2 年，带头像与简介，适合带货与引流。",
            "Instagram accounts aged 2 years+, with profile photo and bio; good for shops and traffic."},
       .types = {{.key = "ig-2020",
                  .label = {"2020 年老号", "Aged (2020)", "2020 年", "2020년"},
                  .sell_price = 220,
                  .variants = {{.external_id = "ig-2020-blank",
                                .label = {"空白号", "Blank", "空のアカウント", "빈 계정"},
                                .units = 14,
                                .style = {Login::Username, "ig"}},
                               {.external_id = "ig-2020-posts",
                                .label = {"带 9 条帖子", "With 9 posts", "投稿 9 件", "게시물 9개"},
                                .sell_price = 320,
                                .units = 6,
                                .style = {Login::Username, "ig"}}}},
                 {.key = "ig-pva",
                  .label = {"手机验证新号", "New, phone-verified", "新規 (電話認証)", "신규 (전화 인증)"},
                  .sell_price = 90,
                  .variants = {{.external_id = "ig-pva-us",
                                .label = {"美国号码", "US number", "米国番号", "미국 번호"},
                                .units = 30,
                                .style = {Login::Username, "ig"}}}}}},
      {.id = 5,
       .title = "Twitter 老号",
       .title_en = "Twitter Aged Accounts",
       .category = "twitter",
       .description = {"2012-2016 年注册的 Twitter (X) 账号，邮箱已验证。",
                       "Twitter (X) accounts registered 2012-2016, e-mail verified."},
       .types = {{.key = "x-2012",
                  .label = {"2012-2016 注册", "Registered 2012-2016", "2012-2016 登録", "2012-2016 가입"},
                  .sell_price = 550,
                  .variants = {{.external_id = "x-2012-0f",
                                .label = {"无粉丝", "No followers", "フォロワーなし", "팔로워 없음"},
                                .units = 5,
                                .style = {Login::Username, "x"}},
                               {.external_id = "x-2012-100f",
                                .label = {"100+ 粉丝", "100+ followers", "100+ フォロワー", "팔로워 100+"},
                                .sell_price = 750,
                                .units = 3,
                                .style = {Login::Username, "x"}}}},
                 {.key = "x-new",
                  .label = {"新注册", "Freshly registered", "新規", "신규"},
                  .sell_price = 60,
                  .variants = {{.external_id = "x-new-mail",
                                .label = {"邮箱验证", "E-mail verified", "メール認証", "이메일 인증"},
                                .units = 22,
                                .style = {Login::Username, "x"}}}}}},
      {.id = 6,
       .title = "TikTok 美区账号",
       .title_en = "TikTok US Accounts",
       .category = "tiktok",
       .description = {"TikTok 美区账号，可开通直播与橱窗。",
                       "US TikTok accounts, ready for live streams and the shop tab."},
       .types = {{.key = "tt-us",
                  .label = {"美区账号", "US region", "米国リージョン", "미국 지역"},
                  .sell_price = 150,
                  .variants = {{.external_id = "tt-us-mail",
                                .label = {"邮箱注册", "E-mail signup", "メール登録", "이메일 가입"},
                                .units = 16,
                                .style = {Login::Email, "outlook.com"}},
                               {.external_id = "tt-us-1k",
                                .label = {"千粉号 (供应商直发)", "1k followers (from supplier)",
                                          "1k フォロワー", "팔로워 1k"},
                                .sell_price = 1200,
                                .direct = true,
                                .units = 4}}}}},
      {.id = 7,
       .title = "Facebook 老号",
       .title_en = "Facebook Aged Accounts",
       .category = "facebook",
       .description = {"Facebook 老号，带好友与动态，已开启 2FA。",
                       "Aged Facebook accounts with friends and posts, 2FA enabled."},
       .types = {{.key = "fb-aged",
                  .label = {"老号", "Aged", "古いアカウント", "오래된 계정"},
                  .sell_price = 300,
                  .variants = {{.external_id = "fb-2fa",
                                .label = {"带 2FA 密钥", "With 2FA key", "2FA キー付き", "2FA 키 포함"},
                                .units = 11,
                                .style = {Login::Email, "hotmail.com"}},
                               {.external_id = "fb-bm",
                                .label = {"带 BM 广告户 (供应商直发)",
                                          "With Business Manager (from supplier)", "BM 付き", "BM 포함"},
                                .sell_price = 1500,
                                .direct = true,
                                .units = 3,
                                .max_orderable = 2}}}}},
      {.id = 8,
       .title = "Discord 满月号",
       .title_en = "Discord Accounts (30+ days)",
       .category = "games",
       .icon = "discord",
       .description = {"注册满 30 天的 Discord 账号，可直接加入大多数服务器。",
                       "Discord accounts older than 30 days; most servers let them join."},
       .types = {{.key = "dc-30d",
                  .label = {"满月号", "30+ days", "30 日以上", "30일 이상"},
                  .sell_price = 80,
                  .variants = {{.external_id = "dc-mail",
                                .label = {"邮箱验证", "E-mail verified", "メール認証", "이메일 인증"},
                                .units = 25,
                                .style = {Login::Email, "outlook.com"}},
                               {.external_id = "dc-phone",
                                .label = {"手机验证", "Phone-verified", "電話認証", "전화 인증"},
                                .sell_price = 130,
                                .units = 9,
                                .style = {Login::Email, "outlook.com"}}}}}},
      {.id = 9,
       .title = "Steam 国区空白号",
       .title_en = "Steam China Blank Accounts",
       .category = "games",
       .icon = "steam",
       .description = {"Steam 国区空白号，未绑定手机令牌。",
                       "Blank Steam accounts of the China region, no mobile authenticator."},
       .types = {{.key = "steam-cn",
                  .label = {"国区空白号", "China region, blank", "中国リージョン", "중국 지역"},
                  .sell_price = 120,
                  .variants = {{.external_id = "steam-cn-blank",
                                .label = {"空白号", "Blank", "空のアカウント", "빈 계정"},
                                .units = 0,
                                .style = {Login::Username, "steam"}}}}}},
      {.id = 10,
       .title = "Outlook 邮箱",
       .title_en = "Outlook Mail Accounts",
       .category = "other-emails",
       .description = {"Outlook 邮箱，已开通 POP3 / IMAP。", "Outlook mailboxes with POP3 / IMAP enabled."},
       .types = {{.key = "outlook",
                  .label = {"Outlook 邮箱", "Outlook mail", "Outlook メール", "Outlook 메일"},
                  .sell_price = 30,
                  .variants = {{.external_id = "outlook-pop3",
                                .label = {"新号 · 已开 POP3", "New · POP3 on", "新規 · POP3", "신규 · POP3"},
                                .units = 45,
                                .style = kOutlook},
                               {.external_id = "outlook-aged",
                                .label = {"半年老号", "Aged 6 months", "6 か月", "6개월"},
                                .sell_price = 90,
                                .units = 12,
                                .style = kOutlook}}}}},
      {.id = 11,
       .title = "Reddit 高权重账号",
       .title_en = "Reddit High-Karma Accounts",
       .category = "reddit",
       .description = {"Reddit 高 Karma 账号，可在大多数版块发帖。",
                       "High-karma Reddit accounts that may post in most subreddits."},
       .types = {{.key = "rd-karma",
                  .label = {"高 Karma", "High karma", "高 Karma", "높은 Karma"},
                  .sell_price = 450,
                  .variants = {{.external_id = "rd-100",
                                .label = {"100+ Karma", "100+ karma", "100+ Karma", "100+ Karma"},
                                .units = 8,
                                .style = {Login::Username, "rd"}},
                               {.external_id = "rd-1000",
                                .label = {"1000+ Karma", "1000+ karma", "1000+ Karma", "1000+ Karma"},
                                .sell_price = 1200,
                                .units = 2,
                                .style = {Login::Username, "rd"}}}}}},
      {.id = 12,
       .title = "LinkedIn 老号",
       .title_en = "LinkedIn Aged Accounts",
       .category = "linkedin",
       .description = {"LinkedIn 老号，带完整履历与 50+ 人脉。",
                       "Aged LinkedIn profiles with a full CV and 50+ connections."},
       .types = {{.key = "li-aged",
                  .label = {"老号", "Aged", "古いアカウント", "오래된 계정"},
                  .sell_price = 900,
                  .variants = {{.external_id = "li-50",
                                .label = {"50+ 人脉", "50+ connections", "50+ つながり", "50+ 인맥"},
                                .units = 0,
                                .style = {Login::Email, "gmail.com"}},
                               {.external_id = "li-500",
                                .label = {"500+ 人脉 (供应商直发)", "500+ connections (from supplier)",
                                          "500+ つながり", "500+ 인맥"},
                                .sell_price = 2500,
                                .direct = true,
                                .units = 0}}}}},
      {.id = 13,
       .title = "VK 账号",
       .title_en = "VK Accounts",
       .category = "vk",
       .description = {"VK 手机验证账号。", "Phone-verified VK accounts."},
       .types = {{.key = "vk-phone",
                  .label = {"手机验证", "Phone-verified", "電話認証", "전화 인증"},
                  .sell_price = 70,
                  .variants = {{.external_id = "vk-ru",
                                .label = {"俄罗斯号码", "Russian number", "ロシア番号", "러시아 번호"},
                                .units = 20,
                                .style = {Login::Phone, "7"}}}}}},
      {.id = 14,
       .title = "OK 账号",
       .title_en = "Odnoklassniki Accounts",
       .category = "odnoklassniki",
       .description = {"Odnoklassniki (OK.ru) 账号。", "Odnoklassniki (OK.ru) accounts."},
       .types = {{.key = "ok-phone",
                  .label = {"手机验证", "Phone-verified", "電話認証", "전화 인증"},
                  .sell_price = 90,
                  .variants = {{.external_id = "ok-ru",
                                .label = {"俄罗斯号码", "Russian number", "ロシア番号", "러시아 번호"},
                                .units = 0,
                                .style = {Login::Phone, "7"}}}}}},
  };
}

// Prices here are yuan cents and go to price_cents. Every entry uses redemption-code credentials
// except the last, which uses email credentials. The first entry's text holds literal HTML tags
// that are stored unchanged. The second entry has no English text, so its description_md_en is
// NULL.
std::vector<DemoLegacyProduct> demo_legacy_products() {
  return {
      {.id = 15,
       .title = "爱奇艺会员兑换码",
       .title_en = "iQIYI VIP Redemption Code",
       .category = "other-accounts",
       .price = 1500,
       .origin_price = 2500,
       .units = 30,
       .content =
           {"## 使用说明\n\n1. 打开爱奇艺 App，进入 **我的 → 兑换码**\n2. 输入卡号与卡密完成兑换\n3. "
            "会员时长自动叠加\n\n"
            "示例提示：<b>请在 24 小时内兑换</b>，<script>alert('x')</script> 这段 HTML 会原样显示。\n\n"
            "> 兑换码一经发出不支持退换。",
            "## How to redeem\n\n1. Open the iQIYI app and go to **Me → Redeem code**\n"
            "2. Enter the card number and PIN\n3. The membership time is added to your account\n\n"
            "Note: <b>redeem within 24 hours</b>; this HTML is shown as it stands.\n\n"
            "> Codes cannot be returned once delivered."},
       .style = {Login::Code, "IQY"}},
      {.id = 16,
       .title = "腾讯视频会员兑换码",
       .title_en = "Tencent Video VIP Code",
       .category = "other-accounts",
       .price = 1800,
       .origin_price = 3000,
       .units = 24,
       .content = {"腾讯视频 VIP 月卡兑换码，在 **个人中心 → 兑换** 中使用。", nullptr},
       .style = {Login::Code, "TXV"}},
      {.id = 17,
       .title = "网易云音乐会员兑换码",
       .title_en = "NetEase Music VIP Code",
       .category = "other-accounts",
       .price = 1200,
       .units = 0,
       .style = {Login::Code, "WYY"}},
      {.id = 18,
       .title = "百度网盘会员兑换码",
       .title_en = "Baidu Netdisk VIP Code",
       .category = "other-accounts",
       .price = 2250,
       .units = 21,
       .style = {Login::Code, "BDP"}},
      {.id = 19,
       .title = "知乎盐选会员兑换码",
       .title_en = "Zhihu Premium Code",
       .category = "other-accounts",
       .price = 1680,
       .origin_price = 1980,
       .units = 8,
       .style = {Login::Code, "ZHY"}},
      {.id = 20,
       .title = "Apple ID 美区",
       .title_en = "US Apple ID",
       .category = "other-accounts",
       .price = 3500,
       .units = 12,
       .content = {"美区 Apple ID，可下载美区 App Store 应用。**请勿在设置中登录 iCloud。**",
                   "A US Apple ID for the US App Store. **Do not sign in to iCloud in Settings.**"},
       .style = {Login::Email, "icloud.com"}},
  };
}

// Item 3's max price of -1 stores NULL. The supplier link query gives each subcategory an external
// category id of 100 plus the lowest supplier item id in it. Items 1 and 23 share a subcategory,
// so that subcategory gets "101", and item 7 alone in its subcategory gives "107". Each item's
// category and subcategory must name existing codes, or the link query's joins skip it.
const std::vector<DemoSupplierItem> kSupplierItems = {
    {1, "Instagram 手机验证号 (2021)", "Instagram PVA Accounts (2021)", "instagram", "PVA", 35, 60, 340, 4.6,
     1.8},
    {2, "Twitter 老号 2014-2018", "Twitter Aged 2014-2018", "twitter", "Aged", 180, 420, 75, 4.8, 0.6},
    {3, "Facebook 带好友老号", "Facebook Aged with Friends", "facebook", "Aged", 250, -1, 40, 4.3, 3.2},
    {4, "Snapchat 账号", "Snapchat Accounts", "other-accounts", "Snapchat", 40, 55, 210, 4.1, 2.5},
    {5, "Twitch 账号", "Twitch Accounts", "other-accounts", "Twitch", 45, -1, 95, 0, 0},
    {6, "Discord 邮箱验证号", "Discord E-mail Verified", "games", "Discord", 30, 50, 500, 4.7, 0.9},
    {7, "Steam 新号", "Steam Fresh Accounts", "games", "Steam", 60, -1, 0, 4.2, 1.1},
    {8, "雅虎邮箱", "Yahoo Mail Accounts", "other-emails", "Yahoo", 25, 40, 800, 4.5, 1.4},
    {9, "GMX 邮箱", "GMX Mail Accounts", "other-emails", "GMX", 20, -1, 0, 3.9, 4.0},
    {10, "Claude Pro 账号", "Claude Pro Accounts", "other-accounts", "AI accounts", 1600, 1900, 6, 4.9, 0.3},
    {11, "Reddit 老号", "Reddit Aged Accounts", "reddit", "Aged", 220, -1, 33, 4.4, 2.0},
    {12, "VK 手机验证号", "VK Phone-verified Accounts", "vk", "PVA", 28, -1, 150, 0, 0},
};

// Positional up to the last field given, with later fields taking their defaults. Item 21 has cost
// 150, stock 20 and 3 pool units, so it gets pool "supplier-item-21". Item 26 has no pool, but
// pending_into 3 with confidence 0.62 makes it the one proposed merge.
const std::vector<DemoEquivalentItem> kEquivalentItems = {
    {21, "buyaccs", "Twitter 老号 2014-2018 (BA)", "Twitter Aged Account 2014-2018", "twitter", "Aged", 150,
     20, 3},
    {22, "buyaccs", "推特老账号 (2014-2018)", "Twitter Old Accounts (2014-2018)", "twitter", "Aged", 205, 0},
    {23, "buyaccs", "Instagram 手机验证号 2021", "Instagram PVA Accounts 2021", "instagram", "PVA", 30, 120,
     4},
    {24, "accsmarket", "Instagram 手机验证 2021 批发", "Instagram Phone Verified 2021", "instagram", "PVA",
     42, 60},
    {25, "buyaccs", "Reddit 老号", "Reddit Aged Account", "reddit", "Aged", 190, 12},
    {26, "buyaccs", "Facebook 带好友老号 (2019)", "Facebook Aged with Friends (2019)", "facebook", "Aged",
     230, 18, 0, 3, 0.62},
};

// Listed newest first; each entry is written 17 minutes before the one above it.
const std::vector<DemoPurchase> kPurchases = {
    {"lina.zhou@qq.com", 2, "Telegram 老号", "Telegram Aged Accounts"},
    {"mark.turner@outlook.com", 5, "Gmail 账号", "Gmail Accounts"},
    {nullptr, 1, "ChatGPT Plus 共享号", "ChatGPT Plus Shared Account"},
    {"kevin2024@163.com", 10, "Outlook 邮箱", "Outlook Mail Accounts"},
    {"ann@proton.me", 1, "爱奇艺会员兑换码", "iQIYI VIP Redemption Code"},
    {"devops.team@gmail.com", 3, "Discord 满月号", "Discord Accounts (30+ days)"},
    {"yuki.tanaka@yahoo.co.jp", 1, "Instagram 老号", "Instagram Aged Accounts"},
    {nullptr, 20, "VK 账号", "VK Accounts"},
};

// Yuan per US dollar, as a settings value (JSON text).
constexpr const char* kDemoExchangeRate = "7.2";

// ---------------------------------------------------------- credentials ----

class CredentialMaker {
 public:
  // Every format joins a login and a secret with "----". For {Phone, "44"} the result is "+44",
  // ten random digits, "----" and an 11-character password. Email gives first.last plus a number
  // from 70 to 99, "@" and the detail domain. Username gives first_last plus a number from 10 to
  // 9999. Code gives the detail prefix, 12 digits, "----" and an 8-character code.
  std::string make(const CredentialStyle& style) {
    switch (style.login) {
      case Login::Phone:
        return "+" + std::string(style.detail) + digits(10) + "----" + password();
      case Login::Email:
        return pick(kFirst) + "." + pick(kLast) + std::to_string(number(70, 99)) + "@" + style.detail +
               "----" + password();
      case Login::Username:
        return pick(kFirst) + "_" + pick(kLast) + std::to_string(number(10, 9999)) + "----" + password();
      case Login::Code:
        return std::string(style.detail) + digits(12) + "----" + code(8);
    }
    // Reached only for a Login value outside the four cases, and yields an empty credential.
    return {};
  }

 private:
  // Name pieces drawn at random for email and username logins.
  static constexpr const char* kFirst[] = {"emily", "james", "olivia", "liam",  "sophia", "noah",
                                           "mia",   "lucas", "ava",    "ethan", "chloe",  "mason",
                                           "zoe",   "logan", "grace",  "ryan"};
  static constexpr const char* kLast[] = {"hart", "cole",  "reed", "lane", "brooks", "hayes",
                                          "ward", "price", "gray", "fox",  "stone",  "wells"};

  // N is taken from the array type, so the bound follows the list's length. The distribution is
  // inclusive at both ends, hence N - 1.
  template <std::size_t N>
  std::string pick(const char* const (&list)[N]) {
    return list[std::uniform_int_distribution<std::size_t>(0, N - 1)(random_)];
  }
  // Both bounds are inclusive.
  int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // Draws each of length characters independently from alphabet. The alphabet may not be empty,
  // since size() - 1 would then wrap around.
  std::string from(std::string_view alphabet, int length) {
    std::string out;
    for (int i = 0; i < length; ++i)
      out += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random_)];
    return out;
  }
  std::string digits(int length) { return from("0123456789", length); }
  // The code alphabet leaves out I, O, 0 and 1.
  std::string code(int length) { return from("ABCDEFGHJKLMNPQRSTUVWXYZ23456789", length); }
  std::string password() {
    return from("ABCDEFGHJKLMNPQRSTUVWXYZ", 1) + from("abcdefghijkmnopqrstuvwxyz23456789", 8) +
           from("!@#$%", 1) + digits(1);
  }

  // Fixed seed: the demo shop is the same on every machine.
  std::mt19937 random_{20240617};
};

// --------------------------------------------------------------- writing ----

std::optional<std::string_view> text(const char* value) {
  // A null pointer becomes nullopt, which binds as NULL; an empty string stays empty text.
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}
// A negative value, the -1 marker, becomes nullopt and binds as NULL. Values of 0 and above are
// kept, so 0 is stored as 0.
std::optional<std::int64_t> number(int value) {
  return value >= 0 ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Inserts units rows, one statement per credential, all stamped with the seeding time; units of 0
// or less inserts nothing. Each call advances the shared generator, so the contents of pools
// filled later depend on how many credentials were drawn before them.
void add_pool(Connection& c, CredentialMaker& maker, const std::string& pool_key, int units,
              const CredentialStyle& style, std::int64_t now) {
  for (int i = 0; i < units; ++i) {
    auto insert = c.prepare("INSERT INTO credentials (pool_key, secret, created_at) VALUES (?1, ?2, ?3)");
    insert.bind(1, pool_key).bind(2, maker.make(style)).bind(3, now).run();
  }
}

// The description as base segments: one per paragraph when both languages
// have as many, else one for the whole text.
std::optional<std::string> segments_of(const Labels& description) {
  // Both zh and en are needed; without either one, content_segments is NULL.
  if (!description.zh || !description.en) return std::nullopt;
  // Splits on every blank-line separator. The loop runs while start <= size, so the text after the
  // last separator becomes a part even when it is empty; after that part, start jumps past the end
  // and the loop stops. "a\n\nb" gives "a" and "b", and "a\n\n" gives "a" and an empty part.
  auto split = [](std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= text.size();) {
      auto end = text.find("\n\n", start);
      if (end == std::string_view::npos) end = text.size();
      parts.emplace_back(text.substr(start, end - start));
      start = end + 2;
    }
    return parts;
  };
  auto zh = split(description.zh), en = split(description.en);
  // When the paragraph counts differ, each language's whole text becomes a single segment, so
  // every segment pairs a zh text with an en text.
  if (zh.size() != en.size()) zh = {description.zh}, en = {description.en};
  // Builds a JSON array of objects holding id, zh and en, with ids seg-1, seg-2 and so on. The
  // first product's descriptions split into three paragraphs in both languages, giving seg-1 to
  // seg-3; a single-paragraph description gives only seg-1.
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < zh.size(); ++i)
    list.push_back({{"id", "seg-" + std::to_string(i + 1)}, {"zh", zh[i]}, {"en", en[i]}});
  return list.dump();
}

// Sums the row counts of three tables, and a row in any one of them makes the catalogue count as
// not empty.
bool catalogue_is_empty(Connection& c) {
  auto stmt = c.prepare(
      "SELECT (SELECT COUNT(*) FROM platform_categories) + (SELECT COUNT(*) FROM products) + "
      "(SELECT COUNT(*) FROM supplier_items)");
  // A SELECT of aggregates always yields one row, so the result of step() is not checked.
  stmt.step();
  return stmt.integer(0) == 0;
}

}  // namespace

// Returns false, writing nothing, when the catalogue already has rows, so a second call does not
// add a second copy of the data.
bool seed_demo_shop(Database& db) {
  return db.write([](Connection& c) {
    if (!catalogue_is_empty(c)) return false;
    // One timestamp is used for every row written.
    const auto now = now_ms();
    CredentialMaker maker;

    int order = 0;
    for (const auto& category : kCategories) {
      auto insert = c.prepare(
          "INSERT INTO platform_categories (code, icon, label_zh, label_en, label_ja, label_ko, sort_order) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      insert.bind(1, category.code)
          .bind(2, category.icon)
          .bind(3, text(category.label.zh))
          .bind(4, text(category.label.en))
          .bind(5, text(category.label.ja))
          .bind(6, text(category.label.ko))
          .bind(7, order++)
          .run();
    }
    // Reset for the listed subcategories and not reset again, so subcategories made from product
    // types continue after them.
    order = 0;
    for (const auto& sub : kSubcategories) {
      // The category id comes from a subquery on the platform code, which is why categories are
      // inserted above.
      auto insert = c.prepare(
          "INSERT INTO platform_subcategories (category_id, code, label_zh, label_en, label_ja, label_ko, "
          "sort_order) "
          "VALUES ((SELECT id FROM platform_categories WHERE code = ?1), ?2, ?3, ?4, ?5, ?6, ?7)");
      insert.bind(1, sub.platform)
          .bind(2, sub.name)
          .bind(3, text(sub.label.zh))
          .bind(4, text(sub.label.en))
          .bind(5, text(sub.label.ja))
          .bind(6, text(sub.label.ko))
          .bind(7, order++)
          .run();
    }

    // Product ids are explicit, kind is 'social', and content_segments holds the JSON from
    // segments_of or NULL.
    for (const auto& product : demo_products()) {
      c.prepare(
           "INSERT INTO products (id, kind, title, title_en, category, icon, description_md, "
           "description_md_en, "
           "description_md_ja, description_md_ko, created_at, content_segments) VALUES (?1, 'social', ?2, "
           "?3, "
           "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
          .bind(1, product.id)
          .bind(2, product.title)
          .bind(3, product.title_en)
          .bind(4, product.category)
          .bind(5, text(product.icon))
          .bind(6, text(product.description.zh))
          .bind(7, text(product.description.en))
          .bind(8, text(product.description.ja))
          .bind(9, text(product.description.ko))
          .bind(10, now)
          .bind(11, segments_of(product.description))
          .run();
      // Types, and variants within each type, take their sort order from list position, starting
      // at 0.
      int type_order = 0;
      for (const auto& type : product.types) {
        c.prepare(
             "INSERT INTO product_types (product_id, subcategory, label_zh, label_en, label_ja, label_ko, "
             "sell_price_cents, origin_price_cents, min_order_qty, order_step, content, content_en, "
             "content_ja, "
             "content_ko, sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
             "?15)")
            .bind(1, product.id)
            .bind(2, type.key)
            .bind(3, text(type.label.zh))
            .bind(4, text(type.label.en))
            .bind(5, text(type.label.ja))
            .bind(6, text(type.label.ko))
            .bind(7, type.sell_price)
            .bind(8, number(type.origin_price))
            .bind(9, type.min_order_qty)
            .bind(10, type.order_step)
            .bind(11, text(type.content.zh))
            .bind(12, text(type.content.en))
            .bind(13, text(type.content.ja))
            .bind(14, text(type.content.ko))
            .bind(15, type_order++)
            .run();
        // Taken before the subcategory insert below, because that insert would otherwise be the
        // latest one the connection reports. order++ in that insert runs even when INSERT OR
        // IGNORE skips the row, so skipped rows leave gaps in sort_order.
        const auto type_id = c.last_insert_id();
        // Each type sells under the subcategory of the same code.
        c.prepare(
             "INSERT OR IGNORE INTO platform_subcategories (category_id, code, label_zh, label_en, label_ja, "
             "label_ko, sort_order, min_order_qty, order_step) VALUES ((SELECT id FROM platform_categories "
             "WHERE code = ?1), ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
            .bind(1, product.category)
            .bind(2, type.key)
            .bind(3, text(type.label.zh))
            .bind(4, text(type.label.en))
            .bind(5, text(type.label.ja))
            .bind(6, text(type.label.ko))
            .bind(7, order++)
            .bind(8, type.min_order_qty)
            .bind(9, type.order_step)
            .run();
        int variant_order = 0;
        for (const auto& v : type.variants) {
          // A direct variant keeps pool_key empty, which binds as NULL. A pool key joins the
          // product id and external id, for example "product-2/fresh-us".
          std::optional<std::string> pool_key;
          if (!v.direct) pool_key = "product-" + std::to_string(product.id) + "/" + v.external_id;
          // units goes to direct_stock only for direct variants, and pool variants store 0.
          // max_orderable_qty is likewise written only for direct variants, and pool variants
          // store NULL.
          c.prepare(
               "INSERT INTO product_variants (type_id, external_id, logical_variant_id, label_zh, label_en, "
               "label_ja, "
               "label_ko, desc_zh, desc_en, sell_price_cents, origin_price_cents, sourcing_mode, pool_key, "
               "direct_stock, max_orderable_qty, sort_order) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)")
              .bind(1, type_id)
              .bind(2, v.external_id)
              .bind(3, text(v.logical_variant_id))
              .bind(4, text(v.label.zh))
              .bind(5, text(v.label.en))
              .bind(6, text(v.label.ja))
              .bind(7, text(v.label.ko))
              .bind(8, text(v.desc_zh))
              .bind(9, text(v.desc_en))
              .bind(10, number(v.sell_price))
              .bind(11, number(v.origin_price))
              .bind(12, v.direct ? "direct" : "pool")
              .bind(13, pool_key)
              .bind(14, v.direct ? v.units : 0)
              .bind(15, v.direct ? number(v.max_orderable) : std::nullopt)
              .bind(16, variant_order++)
              .run();
          // Credentials are generated right after their variant row and in list order, so the
          // generator's sequence follows the order of the data.
          if (pool_key) add_pool(c, maker, *pool_key, v.units, v.style, now);
        }
      }
    }

    for (const auto& product : demo_legacy_products()) {
      // A legacy product uses its bare product id as pool key, and the pool key is set even at 0
      // units.
      const std::string pool_key = "product-" + std::to_string(product.id);
      // pay_type is a fixed text and the price goes to price_cents. These rows get no types or
      // variants.
      c.prepare(
           "INSERT INTO products (id, kind, title, title_en, category, pay_type, description_md, "
           "description_md_en, "
           "price_cents, origin_price_cents, pool_key, created_at) "
           "VALUES (?1, 'legacy', ?2, ?3, ?4, '自动发货', ?5, ?6, ?7, ?8, ?9, ?10)")
          .bind(1, product.id)
          .bind(2, product.title)
          .bind(3, product.title_en)
          .bind(4, product.category)
          .bind(5, text(product.content.zh))
          .bind(6, text(product.content.en))
          .bind(7, product.price)
          .bind(8, number(product.origin_price))
          .bind(9, pool_key)
          .bind(10, now)
          .run();
      add_pool(c, maker, pool_key, product.units, product.style, now);
    }

    // Every listing here is written with the same fixed pay_type.
    for (const auto& item : kSupplierItems) {
      c.prepare(
           "INSERT INTO supplier_items (id, title, title_en, category, subcategory, pay_type, "
           "min_price_cents, "
           "max_price_cents, total_stock, rating, reject_rate) VALUES (?1, ?2, ?3, ?4, ?5, 'USDT', ?6, ?7, "
           "?8, ?9, ?10)")
          .bind(1, item.id)
          .bind(2, item.title)
          .bind(3, item.title_en)
          .bind(4, item.category)
          .bind(5, item.subcategory)
          .bind(6, item.min_price)
          .bind(7, number(item.max_price))
          .bind(8, item.stock)
          .bind(9, item.rating)
          .bind(10, item.reject_rate)
          .run();
    }

    for (const auto& item : kEquivalentItems) {
      std::optional<std::string> pool_key;
      // Only items with pool units get a pool key; the rest store NULL.
      if (item.pool_units > 0) pool_key = "supplier-item-" + std::to_string(item.id);
      c.prepare(
           "INSERT INTO supplier_items (id, title, title_en, category, subcategory, pay_type, "
           "min_price_cents, "
           "total_stock, supplier_code, pool_key) VALUES (?1, ?2, ?3, ?4, ?5, 'USDT', ?6, ?7, ?8, ?9)")
          .bind(1, item.id)
          .bind(2, item.title)
          .bind(3, item.title_en)
          .bind(4, item.category)
          .bind(5, item.subcategory)
          .bind(6, item.cost)
          .bind(7, item.stock)
          .bind(8, item.supplier_code)
          .bind(9, pool_key)
          .run();
      // Pool credentials here always use the same email style, whatever the item's category.
      if (pool_key) add_pool(c, maker, *pool_key, item.pool_units, {Login::Email, "gmail.com"}, now);
      // Only items with a pending_into go on to build logical variants.
      if (item.pending_into == 0) continue;
      // As the supplier sync's automatic merge leaves an unsure match: a
      // variant of its own, awaiting review, proposed to join the other.
      auto variant = [&](const char* status, std::optional<std::int64_t> target,
                         std::optional<double> confidence, int member) {
        // Creates a logical variant with one member, the supplier item id, at position 0, and
        // returns the new variant's id.
        c.prepare(
             "INSERT INTO logical_variants (status, target_lv_id, confidence, created_at) VALUES (?1, ?2, "
             "?3, ?4)")
            .bind(1, status)
            .bind(2, target)
            .bind(3, confidence)
            .bind(4, now)
            .run();
        // Taken before the member insert, which adds a row of its own.
        auto id = c.last_insert_id();
        c.prepare("INSERT INTO logical_variant_members (external_id, lv_id, position) VALUES (?1, ?2, 0)")
            .bind(1, member)
            .bind(2, id)
            .run();
        return id;
      };
      // The active variant is inserted first so its id exists for the pending one's target. For
      // item 26 this gives an active variant holding item 3, and a pending_review variant holding
      // item 26 that targets it with confidence 0.62.
      auto target = variant("active", std::nullopt, std::nullopt, item.pending_into);
      variant("pending_review", target, item.confidence, item.id);
    }

    // Spread over the last hours, newest first as listed.
    std::int64_t at = now;
    // at starts at the seeding time and steps back once per entry, so the eighth entry is written
    // 119 minutes before now.
    for (const auto& purchase : kPurchases) {
      c.prepare(
           "INSERT INTO recent_purchases (email, quantity, title, title_en, created_at) VALUES (?1, ?2, ?3, "
           "?4, ?5)")
          .bind(1, text(purchase.email))
          .bind(2, purchase.quantity)
          .bind(3, purchase.title)
          .bind(4, purchase.title_en)
          .bind(5, at)
          .run();
      at -= 17 * 60 * 1000;
    }

    // The supplier items' subcategories map to the marketplace's categories.
    c.exec(
        "INSERT OR IGNORE INTO supplier_links (subcategory_id, supplier_id, external_cat_id) "
        "SELECT s.id, (SELECT id FROM suppliers WHERE code = 'accsmarket'), CAST(100 + MIN(i.id) AS TEXT) "
        "FROM supplier_items i JOIN platform_categories c ON c.code = i.category "
        "JOIN platform_subcategories s ON s.category_id = c.id AND s.code = i.subcategory GROUP BY s.id");
    // A few subcategories take BuyAccs goods too ("category:subcategory" of its tree).
    for (const auto& [platform, subcategory, reference] :
         std::vector<std::tuple<const char*, const char*, const char*>>{{"instagram", "PVA", "21:1"},
                                                                        {"twitter", "Aged", "23:1"},
                                                                        {"facebook", "Aged", "25:1"},
                                                                        {"games", "Steam", "70"}})
      c.prepare(
           "INSERT OR IGNORE INTO supplier_links (subcategory_id, supplier_id, external_cat_id) "
           "SELECT s.id, (SELECT id FROM suppliers WHERE code = 'buyaccs'), ?3 FROM platform_subcategories s "
           "JOIN platform_categories c ON c.id = s.category_id WHERE c.code = ?1 AND s.code = ?2")
          .bind(1, platform)
          .bind(2, subcategory)
          .bind(3, reference)
          .run();
    // INSERT OR IGNORE keeps an exchange rate that is already set. The value is JSON text, not a
    // number.
    c.prepare("INSERT OR IGNORE INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3)")
        .bind(1, setting::kExchangeRate)
        .bind(2, kDemoExchangeRate)
        .bind(3, now)
        .run();
    // Reached only after every insert above has run.
    return true;
  });
}

}  // namespace morvik::store
