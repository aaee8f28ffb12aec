// Encoded answers of queries that depend only on their input and the stored
// shop data, kept until the next write that changes that data. `generation`
// reads the store's count of such writes (store::Database::generation), which
// moves on only after a commit: an answer made while a write commits is
// filed under the count read before it was made, so it never outlives the
// write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "channel/payload_transformer.hpp"

namespace morvik::rpc {

class AnswerCache {
 public:
  explicit AnswerCache(std::function<std::uint64_t()> generation, std::size_t capacity = 1024)
      : generation_(std::move(generation)), capacity_(capacity) {}

  // The answer filed under key, else the one make() encodes, filed for the
  // next caller unless the data changed meanwhile or the cache is full. Kept
  // with its hash, so that sealing it again only encrypts.
  std::shared_ptr<const channel::HashedText> answer(const std::string& key,
                                                    const std::function<std::string()>& make) const;

 private:
  std::function<std::uint64_t()> generation_;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  mutable std::uint64_t filed_generation_ = 0;
  mutable std::unordered_map<std::string, std::shared_ptr<const channel::HashedText>> answers_;
};

}  // namespace morvik::rpc
