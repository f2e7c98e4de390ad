// What tarvel-print removes when SIGINT, SIGTERM or SIGHUP ends it: its private folders of
// numbered files (the source snapshots, the staged pages of an output). The handler only
// unlinks and removes folders (async-signal-safe calls), then dies of the signal as it
// would have without it. More than a few hundred files are left to a child process, so
// that the program ends at once however many there are.
#pragma once

#include <csignal>
#include <string>

namespace tarvel::print {

/// Installs the handler for SIGINT, SIGTERM and SIGHUP; a signal that the process inherited
/// as ignored stays ignored. Call once, before the first AddRemovedOnSignal.
void InstallSignalCleanup();

/// From now until RemoveOnSignalDone(slot), a signal removes the files `dir`/0 ..
/// `dir`/(count-1) (decimal, no padding; missing ones are skipped) and then `dir` itself,
/// when it is empty. Returns the slot, or -1 when every slot is taken or `dir` is too long
/// (nothing is then removed on a signal).
int RemoveOnSignal(const std::string& dir, size_t count);

/// As RemoveOnSignal, for the one file `path`.
int RemoveFileOnSignal(const std::string& path);

/// Forgets `slot` (the owner removed its files itself, or they were put in place).
void RemoveOnSignalDone(int slot);

/// Whether SIGINT, SIGTERM or SIGHUP waits, held back by a SignalsHeld: a long step that
/// runs with them held asks between its pieces, so that an interrupt still ends it soon.
bool SignalPending();

/// The run has succeeded once its output is in place: from now on SIGINT, SIGTERM and
/// SIGHUP no longer end it, and one held back meanwhile is dropped. Call with them held.
void IgnoreSignalsFromNowOn();

/// Holds SIGINT, SIGTERM and SIGHUP back while it lives (a commit that must not be cut in
/// the middle); a signal that came meanwhile is delivered at its end.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t m_old;
};

}  // namespace tarvel::print
