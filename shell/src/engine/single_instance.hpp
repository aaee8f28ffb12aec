#pragma once
// One running client per user profile: a second start brings the first
// client's window to the front and exits, instead of opening a second window
// on the same web data. One implementation per platform: engine/gtk/ (the
// session bus, else a lock file and a socket in the profile folder) and
// engine/windows/ (a named mutex).
#include <functional>
#include <memory>
#include <string_view>

#include "core/result.hpp"

namespace morvik {

// Held by the first client for as long as it runs.
class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
};

// Call on the main thread before the window opens. Returns null when another
// client runs: it has been asked to present its window and this process
// should exit. Otherwise this is the first client, and `present` runs on the
// main thread whenever a later start asks for the window. Fails only when the
// other client does not answer; without any means to tell (no session bus,
// no usable profile folder) every start counts as the first.
Result<std::unique_ptr<InstanceClaim>> claim_instance(std::string_view identifier,
                                                      std::function<void()> present);

}  // namespace morvik
