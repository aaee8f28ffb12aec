/*
 * Runs a job on a new pthread with a chosen stack size and blocks until it ends, giving the caller
 * a synchronous call on a larger stack.
 */
#include "main/startup_thread.hpp"

#include <pthread.h>

namespace morvik {

bool run_on_thread(std::size_t stack_bytes, const std::function<void()>& job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                 pthread_create(
                     &thread, &attributes,
                     [](void* f) -> void* {
                       (*static_cast<const std::function<void()>*>(f))();
                       return nullptr;
                     },
                     const_cast<std::function<void()>*>(&job)) == 0;
  pthread_attr_destroy(&attributes);
  // Joining before returning keeps `job`, passed to the thread by address, alive for the thread's
  // whole run.
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace morvik
