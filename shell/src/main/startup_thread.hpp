#pragma once
#include <cstddef>
#include <functional>

namespace morvik {

// Runs `job` on a new thread with a stack of `stack_bytes` and waits for it.
// False when the thread cannot be created.
bool run_on_thread(std::size_t stack_bytes, const std::function<void()>& job);

}  // namespace morvik
