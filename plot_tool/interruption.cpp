// A run ended by SIGINT, SIGTERM or SIGHUP leaves nothing of its own behind: the temporary files
// it made are removed and a Ghostscript it started is stopped, then the run ends by the same
// signal, as it would have without a handler. The handler may only do what is safe in a signal
// handler, so the names wait in fixed buffers and the handler does no more than unlink them.
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "plot_tool/plot_tool.h"

namespace kolbix_plot {
namespace {

constexpr int cleaned_signals[] = {SIGINT, SIGTERM, SIGHUP};

// A slot holds a name while its flag is set; the flag is cleared before the name changes.
constexpr int slots = 2;  // the picture's temporary and the PNG's
char names[slots][PATH_MAX];
volatile std::sig_atomic_t held[slots] = {};
volatile std::sig_atomic_t child = 0;

void on_signal(int signal_number) {
  if (child > 0) {
    // Ghostscript writes its output by name: it must be gone before that name is removed.
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (int i = 0; i < slots; ++i) {
    if (held[i]) ::unlink(names[i]);
  }
  // The handler was reset to the default on entry (SA_RESETHAND); the signal, blocked while the
  // handler runs, ends the process as soon as it returns.
  ::raise(signal_number);
}

sigset_t cleaned_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : cleaned_signals) sigaddset(&set, s);
  return set;
}

}  // namespace

void remove_temporaries_on_signals() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_mask = cleaned_set();  // one cleaning at a time
  action.sa_flags = SA_RESETHAND;
  for (int s : cleaned_signals) {
    struct sigaction previous {};
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

int hold_temporary(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;  // a cut name could be someone else's file
  for (int i = 0; i < slots; ++i) {
    if (!held[i]) {
      std::memcpy(names[i], name.c_str(), name.size() + 1);
      held[i] = 1;
      return i;
    }
  }
  return -1;
}

void release_temporary(int slot) {
  if (slot >= 0 && slot < slots) held[slot] = 0;
}

void hold_child(pid_t pid) { child = pid; }
void release_child() { child = 0; }

SignalsHeld::SignalsHeld() {
  const sigset_t set = cleaned_set();
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace kolbix_plot
