#include "main/setup.hpp"

namespace morvik {

Result<void> run_setup(Engine& engine) {
  // Without a monitor the window opens at its configured size, centred.
  if (auto size = window_size_for(engine.window_monitor())) {
    engine.set_window_size(*size);
    engine.center_window();
  }
  engine.show_window();
  return {};
}

}  // namespace morvik
