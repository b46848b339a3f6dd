#include "sim/apm_handler.h"

#include "sim/sim_host.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

struct ApmHandler::State {
  mutable Mutex mutex;
  CommandHandler handler;
  int raises = 0;
  int strays = 0;
  std::vector<std::vector<uint8_t>> commands;
};

ApmHandler::ApmHandler(SimHost& machine, BaseDriver& driver, const Options& options) : state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  BaseDriver* base = &driver;
  machine.ports().on_write(options.raise_port, [state, base, options](uint16_t, unsigned, uint32_t value) {
    if (value != options.raise_value || !options.cmos) return;
    uint32_t address = 0;
    for (unsigned i = 0; i < 4; ++i) {
      // Lowest byte first: 0x00, 0x10, 0x20, 0x00 give the address 0x00201000.
      address |= uint32_t{options.cmos->byte(static_cast<uint8_t>(options.first_offset + i))} << (8 * i);
    }
    std::unique_lock lock(state->mutex);
    if (address != base->physical_address()) {
      ++state->strays;
      return;
    }
    ++state->raises;
    CommandHandler handler = state->handler;
    // The handler runs from a copy with the mutex released, so it may itself call on_command(),
    // raises() or commands() without deadlock.
    lock.unlock();
    std::vector<uint8_t> smi = base->buffer();
    {
      std::lock_guard record(state->mutex);
      state->commands.push_back(smi);
    }
    if (handler) {
      handler(smi);
    } else if (smi.size() > 1) {
      smi[1] = 0;
    }
    base->set_buffer(std::move(smi));
  });
}

void ApmHandler::on_command(CommandHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

int ApmHandler::raises() const {
  std::lock_guard lock(state_->mutex);
  return state_->raises;
}

int ApmHandler::strays() const {
  std::lock_guard lock(state_->mutex);
  return state_->strays;
}

std::vector<std::vector<uint8_t>> ApmHandler::commands() const {
  std::lock_guard lock(state_->mutex);
  return state_->commands;
}

}  // namespace ktr::sim
