#pragma once

#include <vector>

#include "store/support_store.hpp"

namespace morvik::support {

// The demo shop's frequently asked questions (delivery, payment, warranty,
// logins), in Chinese and English; only into an empty list.
void seed_demo_faqs(store::SupportStore& store);

// The same questions, as the console's import of recommended FAQs offers them.
std::vector<store::SupportFaqRecord> recommended_faqs();

}  // namespace morvik::support
