/*
 * Runs closures on a GLib thread pool or on the main loop. Both paths move the closure to the
 * heap, pass it through a C callback as a raw pointer and free it after its single run. The main
 * thread is known only once set_main_thread has stored it; until then on_main_thread is false
 * everywhere.
 */
#include "platform/runtime.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace tl::platform {
namespace {

std::atomic<GThread*> g_main_thread{nullptr};

void run_task(gpointer data, gpointer) {
  // Takes ownership back, so the closure is freed even when it throws.
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  try {
    (*task)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[Tessolume] background task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "[Tessolume] background task failed\n");
  }
}

GThreadPool* pool() {
  // The first caller creates the pool; concurrent callers wait for that one initialisation.
  static GThreadPool* instance = [] {
    GError* error = nullptr;
    // -1: no limit on the number of threads, so long blocking tasks never starve others.
    GThreadPool* p = g_thread_pool_new(run_task, nullptr, -1, FALSE, &error);
    if (!p) {
      std::fprintf(stderr, "[Tessolume] runtime could not start: %s\n",
                   error ? error->message : "unknown error");
      std::abort();
    }
    return p;
  }();
  return instance;
}

gboolean run_posted(gpointer data) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
  (*fn)();
  // Removes the source, so the closure just freed is not run again.
  return G_SOURCE_REMOVE;
}

}  // namespace

void spawn(std::function<void()> task) {
  g_thread_pool_push(pool(), new std::function<void()>(std::move(task)), nullptr);
}

bool on_main_thread() { return g_main_thread.load() == g_thread_self(); }

void set_main_thread() { g_main_thread.store(g_thread_self()); }

void post_to_main(std::function<void()> fn) {
  // Always queued, also from the main thread, so callers never re-enter themselves.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)),
                  nullptr);
}

}  // namespace tl::platform
