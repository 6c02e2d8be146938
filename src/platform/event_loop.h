// Event loop and timer service.
//
// One loop per process, on one thread.  Every input reaches the daemon as a callback that runs
// to completion: descriptor callbacks (registered with register_sock) and timer callbacks.
//
// Turns of the loop: each turn serves the ready descriptors (in the order the kernel reports
// them), then makes one pass over the timers: every timer that is due and was armed before the
// pass began fires, by deadline, earliest first, and among equal deadlines in the order in
// which they were started.  A timer armed during a pass (a 0 ms timer restarted from its own
// callback, say) fires in a later pass, never in the same one, so the descriptors are served in
// between and no timer can hold the loop.
//
// Periodic timers keep their period: the next expiry of a repeating timer counts from the
// deadline of the one that fired, not from the moment the process woke for it, so late
// wake-ups never add up; and so does a start of a timer made from its own callback (a poll
// that stops and starts its timer once at every expiry, a state timeout that loads its state
// again).  A timer whose expiry comes more than one period late (the process was held up)
// fires once and moves on to the first deadline of its period that still lies ahead: missed
// expiries are skipped, never fired in a burst.
//
// The shared grid: the next deadline of such a periodic timer whose period is a whole number
// of grid steps is moved up to the next multiple of the step on the loop's clock (never
// earlier than one period on).  After its first period every such timer lies on the same
// grid, so the 500 ms poll, the 1 s blinking and queue step and the 5 s poll fall due
// together and fire in one wake-up, in the order above.  The monotonic clock has a grid of
// 500 ms; the virtual clock none unless a test sets one (loop_set_grid_ms).  A start from
// anywhere else (an input, another timer) counts exactly from its moment.
//
// Any callback may create, start, stop, re-time or destroy any timer (its own included) and
// register or unregister any descriptor (its own included).  A destroyed timer or a removed
// registration never fires again, and the loop never touches it after its release.
//
// Timer handles carry an identity that no other timer of the process ever gets, not even after
// the timer is destroyed or the loop is replaced: a stale handle is refused (-1), it never
// reaches another timer.
//
// Production runs on the monotonic clock with epoll and sleeps until the next deadline or
// input.  Tests switch the loop to a virtual clock (loop_use_virtual_clock) and drive it with
// loop_advance, which fires exactly what falls due, in order, without sleeping.
#pragma once

#include <cstddef>
#include <cstdint>

// The handle of a timer: an identity, never reused within the process.  A default or null
// handle names no timer.
class TimerHandle {
  public:
    constexpr TimerHandle() = default;
    // A handle may be set to, and compared with, nullptr.
    constexpr TimerHandle(std::nullptr_t) {}
    constexpr explicit TimerHandle(uint64_t id) : id_(id) {}
    constexpr uint64_t id() const { return id_; }
    constexpr explicit operator bool() const { return id_ != 0; }
    friend constexpr bool operator==(TimerHandle, TimerHandle) = default;
    friend constexpr bool operator==(TimerHandle handle, std::nullptr_t) { return handle.id_ == 0; }

  private:
    uint64_t id_ = 0;
};

using timer_callback = void (*)(void *context);
using sock_callback = void (*)(void *context, int events, int fd);
using itimer_callback = void (*)(void *context, void *arg);

// Bits of `events` given to a descriptor callback.
constexpr int LOOP_EV_READABLE = 1 << 0;
constexpr int LOOP_EV_ERROR = 1 << 3;

// Registers the process under `name`, reads the platform options from argv (--root, log
// level and target, --help, --version), gives the configuration store the short lock wait of
// a process on the loop (SYSCFG_DAEMON_BUSY_TIMEOUT_MS) and makes a fresh loop.  0, or -1
// when the options are wrong.  --help and --version print and exit the process with status 0.
int app_init(int argc, char **argv, int flags, const char *name);

// Dispatches callbacks until SIGTERM or SIGINT arrives or loop_stop is called; returns 0.
// SIGHUP is caught alongside them and only logged (level 3): it does not end the run.
int app_run();
void loop_stop();
// For a daemon: catches SIGTERM and SIGINT (and SIGHUP, logged and ignored) from now on, so that
// one arriving during start-up, before app_run, makes app_run return at once (and the daemon clean
// up) instead of ending the process.  Without it app_run catches them only while it runs.
void app_catch_stop_signals();

// A timer is created stopped.  An interval of 0 is allowed; started with 0 it fires at the
// next turn of the loop (from inside a timer callback: at the next pass, not the current one).
TimerHandle create_timer(uint64_t interval_ms, void *context, timer_callback callback);
int set_timer_interval(TimerHandle timer, uint64_t interval_ms);
// repeat -1 or 0: every interval until stopped; n > 0: n times.  Starting a running timer
// restarts its full period.  A repeating timer with interval 0 fires every millisecond.
int start_timer(TimerHandle timer, int repeat);
int stop_timer(TimerHandle timer);

// A start taken now and made later, for a running timer that is restarted far more often than
// it can fire (the DTMF detector restarts two on every sample of a tone).  loop_take_start()
// stands for a start_timer made now: it takes the clock's time and the place in the order of
// equal deadlines that such a start would take (and counts as a change, see
// loop_timer_generation).  start_timer_taken(timer, repeat, start) then starts `timer` as that
// start_timer would have: deadline start.at_ms plus the timer's interval, in that place.  0, or
// -1 for a handle that is no timer.
struct TimerStart {
    uint64_t at_ms;
    uint64_t place;
};
TimerStart loop_take_start();
int start_timer_taken(TimerHandle timer, int repeat, TimerStart start);
int destroy_timer(TimerHandle timer);
bool timer_is_running(TimerHandle timer);

// Watches `fd` for input; `callback(context, events, fd)`.  A second registration of the same
// descriptor replaces the first.  0, or -1.
int register_sock(int fd, int flags, void *context, sock_callback callback);
// Removes the registration of `fd` (if any).  0, or -1 when there was none.
int unregister_sock(int fd);

// The one process-wide fast interval timer.
int register_itimer(void *context, itimer_callback callback, void *arg);
int start_itimer(uint64_t first_ms, uint64_t period_ms);
int stop_itimer();

// Called at the end of every turn of the loop (after its descriptors and its timer pass), in
// app_run, loop_advance and loop_run_once, that ran a callback (a turn that ran none changed
// nothing); null: nothing.  It belongs to the current loop (a
// fresh loop has none).  The daemon's status file is written from it, so that what changed
// is seen without a timer of its own waking the process.
using turn_callback = void (*)(void *context);
void loop_set_turn_hook(turn_callback hook, void *context);

// For measurements (bench/): called just before (`begin` true) and just after every timer
// and descriptor callback of any loop, with the callback's context; for a timer also its
// interval, 0 for a descriptor.  Null: nothing (the default).  Process-wide.
struct LoopDispatch {
    void *context;
    bool timer;
    uint64_t interval_ms;
};
using dispatch_observer = void (*)(void *observer_context, const LoopDispatch &dispatch,
                                   bool begin);
void loop_set_dispatch_observer(dispatch_observer observer, void *context);

// Milliseconds of the loop's clock (monotonic, or virtual in tests).
uint64_t loop_now_ms();

// A number that changes whenever a timer is started, stopped, re-timed, fires or is destroyed,
// and when a fresh loop is made.  Two equal readings at the same loop_now_ms() mean that every
// timer is as it was: a caller that restarted its own timers (and so holds the last starts)
// knows that restarting them again would leave every deadline and every order unchanged.
uint64_t loop_timer_generation();

// ---- For tests -------------------------------------------------------------------------
// Throws away every timer and registration and makes a fresh loop on the virtual clock,
// starting at 0 ms.  Timers of the old loop must not be used afterwards.
void loop_use_virtual_clock();
// Makes a fresh loop on the monotonic clock.
void loop_use_monotonic_clock();
// The grid step of the current loop's periodic timers (see above); 0: none.
void loop_set_grid_ms(uint64_t grid_ms);
// Virtual clock: moves time forward by `ms`, firing every timer that falls due on the way,
// each at its own deadline, in order: one turn (descriptors served without waiting, then one
// pass over the timers) at every deadline on the way.  A turn that would come at the moment of
// the turn before it comes 1 ms later: a timer armed during a pass for that same moment (0 ms)
// fires 1 ms later within this call, or at the next loop_advance or loop_run_once when the
// call ends at that moment.  So loop_advance(0) makes one turn, and a 0 ms timer that restarts
// itself fires once per loop_advance(0), and once per millisecond of a longer advance.
void loop_advance(uint64_t ms);
// Virtual clock: moves time forward by `ms` without firing anything, as when the process is
// held up; the timers that fell due meanwhile fire late, at the next loop_run_once or
// loop_advance.
void loop_stall(uint64_t ms);
// One turn: serves the descriptors that are ready, waiting at most `timeout_ms` for the first
// one, then makes one pass over the timers that are due.  Returns the number of callbacks made.
int loop_run_once(int timeout_ms);
// The first deadline of the running timers, in ms of the loop's clock; UINT64_MAX when no
// timer runs.
uint64_t loop_next_deadline_ms();
// Number of timers that exist (created and not destroyed) and of registered descriptors.
int loop_timer_count();
int loop_sock_count();
