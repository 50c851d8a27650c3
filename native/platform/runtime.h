// The asynchronous runtime (a thread pool without a thread limit) and the hop
// to the main thread that every GTK/WebKit call made off the main thread uses.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace tl::platform {

// Runs `task` on the runtime. Tasks may block for a long time.
void spawn(std::function<void()> task);

// True on the thread that runs the main loop.
bool on_main_thread();

// Marks the calling thread as the main thread (done once by start-up).
void set_main_thread();

// Queues `fn` on the main loop without waiting for it.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main thread and returns its result. Called on the main
// thread it runs at once. Never call it while holding a shared-state lock.
template <typename F>
auto run_on_main(F&& fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  post_to_main([promise, f = std::forward<F>(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        promise->set_value();
      } else {
        promise->set_value(f());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return future.get();
}

}  // namespace tl::platform
