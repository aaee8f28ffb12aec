/*
 * Serves cached encoded answers per key and clears them all whenever the data generation moves on.
 */
#include "rpc/answer_cache.hpp"

namespace morvik::rpc {

std::shared_ptr<const channel::HashedText> AnswerCache::answer(
    const std::string& key, const std::function<std::string()>& make) const {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = generation_();
    if (generation != filed_generation_) {
      answers_.clear();
      filed_generation_ = generation;
    }
    if (auto it = answers_.find(key); it != answers_.end()) return it->second;
  }
  // Made outside the lock, so concurrent misses may both encode; only a result whose generation is
  // still current gets filed.
  auto made = std::make_shared<const channel::HashedText>(make());
  std::lock_guard lock(mutex_);
  if (generation_() == generation && filed_generation_ == generation && answers_.size() < capacity_)
    answers_.emplace(key, made);
  return made;
}

}  // namespace morvik::rpc
