// Linux: the desktop's own way first, a GtkApplication named after the
// identifier on the session bus, whose "activate" a later start sends. With
// no session bus, a lock file in the profile folder marks the first client
// and a unix socket beside it carries a later start's request.
#include "engine/single_instance.hpp"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "engine/gtk/gtk_engine.hpp"

namespace morvik {
namespace {

// How long a later start waits for the first client, which may still be
// opening its window.
constexpr unsigned kAnswerSeconds = 10;
constexpr std::string_view kAnswer = "ok\n";

using Claim = std::unique_ptr<InstanceClaim>;

// Nothing may unwind into GLib's C frames.
void present_guarded(const std::function<void()>& present) noexcept {
  try {
    present();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvik: cannot present the window: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "morvik: cannot present the window\n");
  }
}

class BusClaim final : public InstanceClaim {
 public:
  BusClaim(GtkApplication* app, std::function<void()> present) : app_(app), present_(std::move(present)) {
    g_signal_connect(app_, "activate", G_CALLBACK(&BusClaim::on_activate), this);
  }
  ~BusClaim() override {
    g_signal_handlers_disconnect_by_data(app_, this);
    g_object_unref(app_);
  }

 private:
  static void on_activate(GApplication*, gpointer self) {
    present_guarded(static_cast<BusClaim*>(self)->present_);
  }

  GtkApplication* app_;
  std::function<void()> present_;
};

// Nullopt without a session bus; null when the first client was asked.
std::optional<Claim> claim_on_bus(std::string_view identifier, std::function<void()>& present) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return std::nullopt;
  GtkApplication* app = gtk_application_new(std::string(identifier).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  const bool registered = g_application_register(G_APPLICATION(app), nullptr, &error);
  g_object_unref(bus);
  if (!registered) {
    std::fprintf(stderr, "morvik: not registered on the session bus: %s\n", error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(app);
    return std::nullopt;
  }
  if (!g_application_get_is_remote(G_APPLICATION(app))) return Claim(new BusClaim(app, std::move(present)));
  g_application_activate(G_APPLICATION(app));
  // The request must be on its way before this process ends.
  g_dbus_connection_flush_sync(g_application_get_dbus_connection(G_APPLICATION(app)), nullptr, nullptr);
  g_object_unref(app);
  return Claim();
}

// Holds the profile's lock and answers on its socket: every connection is a
// request to present the window.
class ProfileLockClaim final : public InstanceClaim {
 public:
  ProfileLockClaim(int lock, std::string socket_path, std::function<void()> present)
      : lock_(lock), socket_path_(std::move(socket_path)), present_(std::move(present)) {}

  ~ProfileLockClaim() override {
    if (service_) {
      g_socket_service_stop(service_);
      g_socket_listener_close(G_SOCKET_LISTENER(service_));
      g_object_unref(service_);
      unlink(socket_path_.c_str());
    }
    close(lock_);
  }

  void listen() {
    // A socket left by a client that crashed; the lock is ours now.
    unlink(socket_path_.c_str());
    service_ = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(socket_path_.c_str());
    GError* error = nullptr;
    const bool listening =
        g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    g_object_unref(address);
    if (!listening) {
      // Still the first client; a later start then fails instead of opening a second window.
      std::fprintf(stderr, "morvik: cannot listen on %s: %s\n", socket_path_.c_str(),
                   error ? error->message : "");
      g_clear_error(&error);
      g_object_unref(service_);
      service_ = nullptr;
      return;
    }
    g_signal_connect(service_, "incoming", G_CALLBACK(&ProfileLockClaim::on_incoming), this);
    g_socket_service_start(service_);
  }

 private:
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    present_guarded(static_cast<ProfileLockClaim*>(self)->present_);
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), kAnswer.data(),
                              kAnswer.size(), nullptr, nullptr, nullptr);
    return TRUE;  // the service closes the connection
  }

  int lock_;
  std::string socket_path_;
  std::function<void()> present_;
  GSocketService* service_ = nullptr;
};

// True when the first client answered that it presents its window.
bool ask_to_present(const std::string& socket_path) {
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, kAnswerSeconds);
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GSocketConnection* connection =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  bool answered = false;
  if (connection) {
    char reply[kAnswer.size()] = {};
    gsize got = 0;
    g_input_stream_read_all(g_io_stream_get_input_stream(G_IO_STREAM(connection)), reply, sizeof reply, &got,
                            nullptr, nullptr);
    answered = std::string_view(reply, got) == kAnswer;
    g_object_unref(connection);
  }
  g_object_unref(address);
  g_object_unref(client);
  return answered;
}

Result<Claim> claim_with_profile_lock(std::string_view identifier, std::function<void()> present) {
  const std::string dir = profile_data_dir(identifier);
  const std::string lock_path = dir + "/instance.lock";
  int lock = g_mkdir_with_parents(dir.c_str(), 0700) == 0
                 ? open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                 : -1;
  if (lock < 0) {
    std::fprintf(stderr, "morvik: cannot open %s: %s\n", lock_path.c_str(), std::strerror(errno));
    return std::make_unique<InstanceClaim>();
  }
  const std::string socket_path = dir + "/instance.sock";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerSeconds);
  for (;;) {
    if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
      auto claim = std::make_unique<ProfileLockClaim>(lock, socket_path, std::move(present));
      claim->listen();
      return Claim(std::move(claim));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      std::fprintf(stderr, "morvik: cannot lock %s: %s\n", lock_path.c_str(), std::strerror(errno));
      close(lock);
      return std::make_unique<InstanceClaim>();
    }
    // The first client may not listen yet, or may be on its way out.
    if (ask_to_present(socket_path)) {
      close(lock);
      return Claim();
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(lock);
      return Error{"another morvik runs on this profile but does not answer"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

Result<Claim> claim_instance(std::string_view identifier, std::function<void()> present) {
  if (auto on_bus = claim_on_bus(identifier, present)) return std::move(*on_bus);
  return claim_with_profile_lock(identifier, std::move(present));
}

}  // namespace morvik
