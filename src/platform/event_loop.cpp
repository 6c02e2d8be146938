// The event loop: a timer queue ordered by (deadline, arming order) and an epoll set.
#include "platform/event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/log.h"

namespace {

struct Timer;
using QueueKey = std::pair<uint64_t, uint64_t>;  // deadline, order
using Queue = std::map<QueueKey, Timer *>;

struct Timer {
    uint64_t id = 0;  // the handle's identity
    uint64_t interval_ms = 0;
    void *context = nullptr;
    timer_callback callback = nullptr;
    bool running = false;
    int remaining = 0;  // expiries left; -1 for "until stopped"
    uint64_t deadline = 0;
    uint64_t order = 0;  // arming order among equal deadlines
    bool in_callback = false;
    bool destroyed = false;
    // The queue node of a stopped timer, kept for its next start: starting, stopping and
    // firing a timer allocates nothing once it has run once.
    Queue::node_type spare;
};

// The shared grid of the monotonic clock: see loop_set_grid_ms.
constexpr uint64_t MONOTONIC_GRID_MS = 500;

// Longest single wait of epoll_wait, so that an overflowing deadline can never wrap.
constexpr uint64_t MAX_WAIT_MS = 24u * 3600u * 1000u;
constexpr int MAX_EVENTS_PER_TURN = 64;
constexpr uint64_t SIGNAL_REGISTRATION_ID = 0;

// Identities of timer handles: counted for the whole process, across every loop it makes, so
// that none is ever given twice.
uint64_t last_timer_id = 0;

uint64_t add_saturating(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// The next deadline of a repeating timer that fired for `deadline` at `now`: one period on,
// or, when the process came more than a period late, the first deadline of the period that
// still lies ahead.
uint64_t next_deadline(uint64_t deadline, uint64_t period, uint64_t now) {
    const uint64_t next = add_saturating(deadline, period);
    if (next > now || next == UINT64_MAX) return next;
    const uint64_t periods = (now - deadline) / period + 1;
    return periods > (UINT64_MAX - deadline) / period ? UINT64_MAX : deadline + periods * period;
}

// `deadline` moved up to the next multiple of `grid` (itself when it is one).
uint64_t on_grid(uint64_t deadline, uint64_t grid) {
    const uint64_t past = deadline % grid;
    return past == 0 ? deadline : add_saturating(deadline, grid - past);
}

struct DispatchWatch {
    dispatch_observer observer = nullptr;
    void *context = nullptr;
};

DispatchWatch dispatch_watch;

// Tells the measurement observer, if any, that a callback begins or has ended.
// Callbacks run since the turn hook last ran: a turn that ran none changed nothing it shows.
uint64_t dispatches_since_turn_hook = 0;

inline void note_dispatch(void *context, bool timer, uint64_t interval_ms, bool begin) {
    if (begin) ++dispatches_since_turn_hook;
    if (dispatch_watch.observer != nullptr) [[unlikely]]
        dispatch_watch.observer(dispatch_watch.context, LoopDispatch{context, timer, interval_ms},
                                begin);
}

struct Registration {
    int fd;
    void *context;
    sock_callback callback;
};

struct ItimerSlot {
    void *context = nullptr;
    itimer_callback callback = nullptr;
    void *arg = nullptr;
    Timer *timer = nullptr;
};

class Loop {
  public:
    explicit Loop(bool virtual_clock);
    ~Loop();
    Loop(const Loop &) = delete;
    Loop &operator=(const Loop &) = delete;

    uint64_t now() const;
    bool is_virtual() const { return virtual_clock_; }

    Timer *create(uint64_t interval_ms, void *context, timer_callback callback);
    // The live timer of `handle`, or null.
    Timer *find(TimerHandle handle) const;
    void arm(Timer *timer, uint64_t delay_ms, int repeat);
    void arm_as(Timer *timer, const TimerStart &start, int repeat);
    TimerStart take_start();
    void disarm(Timer *timer);
    void destroy(Timer *timer);

    int add_registration(int fd, void *context, sock_callback callback);
    int remove_registration(int fd);

    int serve_descriptors(int timeout_ms);
    int fire_pass();
    void advance(uint64_t ms);
    void stall(uint64_t ms) { virtual_now_ = add_saturating(virtual_now_, ms); }
    int run();
    void request_stop() { stop_requested_ = true; }
    int wait_for_next();

    ItimerSlot itimer;
    void set_turn_hook(turn_callback hook, void *context) {
        turn_hook_ = hook;
        turn_context_ = context;
        dispatches_since_turn_hook = 1;  // a new hook sees the next turn
    }
    void end_turn() {
        if (turn_hook_ == nullptr || dispatches_since_turn_hook == 0) return;
        dispatches_since_turn_hook = 0;
        turn_hook_(turn_context_);
    }
    uint64_t first_deadline() const {
        return queue_.empty() ? UINT64_MAX : queue_.begin()->first.first;
    }
    int timer_count() const { return static_cast<int>(timers_.size()); }
    int sock_count() const { return static_cast<int>(registrations_.size()); }
    void set_grid(uint64_t grid_ms) { grid_ms_ = grid_ms; }

  private:
    uint64_t periodic_deadline(uint64_t fired, uint64_t period, uint64_t current) const;
    void place(Timer *timer, uint64_t deadline, uint64_t order, int repeat);
    int fire_pass_at(uint64_t limit);
    bool fire_first_due(uint64_t limit, uint64_t armed_before);
    void fire(Timer *timer, Queue::node_type node);
    void enqueue(Timer *timer, Queue::node_type node);
    void dispatch_descriptor_event(const epoll_event &event);

    bool virtual_clock_;
    uint64_t virtual_now_ = 0;
    uint64_t grid_ms_ = 0;           // 0: no grid
    const Timer *firing_ = nullptr;  // the timer whose callback runs, if any
    uint64_t firing_deadline_ = 0;   // the deadline it fired for
    uint64_t next_order_ = 0;
    std::unordered_map<uint64_t, Timer *> timers_;  // by identity
    Queue queue_;
    int epoll_fd_ = -1;
    uint64_t next_registration_id_ = 1;
    std::unordered_map<uint64_t, Registration> registrations_;  // by registration id
    std::unordered_map<int, uint64_t> registration_of_fd_;
    bool stop_requested_ = false;
    turn_callback turn_hook_ = nullptr;
    void *turn_context_ = nullptr;
};

int signal_event_fd = -1;
// Set by SIGTERM or SIGINT once the handler is in place, so that a signal that arrives before
// app_run (during start-up) still ends the run at once instead of being lost.
volatile std::sig_atomic_t stop_signal_seen = 0;
// Set by SIGHUP, which a daemon that reads its settings when it uses them has nothing to do
// for: the loop logs it and goes on.
volatile std::sig_atomic_t hangup_signal_seen = 0;
bool stop_handlers_held = false;  // app_catch_stop_signals put the handler in place for good

// Counts every change of any loop's timers: see loop_timer_generation.  Process-wide, so that
// a fresh loop never repeats a reading of an earlier one.
uint64_t timer_generation = 0;

void note_stop_signal(int) {
    const int saved = errno;
    stop_signal_seen = 1;
    const uint64_t one = 1;
    if (signal_event_fd >= 0) {
        ssize_t ignored = write(signal_event_fd, &one, sizeof one);
        (void)ignored;
    }
    errno = saved;
}

void note_hangup_signal(int) {
    const int saved = errno;
    hangup_signal_seen = 1;
    const uint64_t one = 1;
    if (signal_event_fd >= 0) {
        ssize_t ignored = write(signal_event_fd, &one, sizeof one);
        (void)ignored;
    }
    errno = saved;
}

// The dispositions that the loop replaces while it catches the signals.
struct SignalDispositions {
    struct sigaction term {};
    struct sigaction interrupt {};
    struct sigaction hangup {};
};

void install_stop_handlers(SignalDispositions *old) {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, old != nullptr ? &old->term : nullptr);
    sigaction(SIGINT, &action, old != nullptr ? &old->interrupt : nullptr);
    action.sa_handler = note_hangup_signal;
    sigaction(SIGHUP, &action, old != nullptr ? &old->hangup : nullptr);
}

void restore_dispositions(const SignalDispositions &old) {
    sigaction(SIGTERM, &old.term, nullptr);
    sigaction(SIGINT, &old.interrupt, nullptr);
    sigaction(SIGHUP, &old.hangup, nullptr);
}

void log_hangup_signal() {
    if (hangup_signal_seen == 0) return;
    hangup_signal_seen = 0;
    ATA_LOG(3, "CHECK POINT: SIGHUP ignored: settings are read when they are used");
}

Loop::Loop(bool virtual_clock)
    : virtual_clock_(virtual_clock), grid_ms_(virtual_clock ? 0 : MONOTONIC_GRID_MS) {
    ++timer_generation;
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) ATA_LOG(1, "SYS ERROR: %m");
}

Loop::~Loop() {
    for (auto &[id, timer] : timers_) delete timer;
    if (epoll_fd_ >= 0) close(epoll_fd_);
}

uint64_t Loop::now() const {
    if (virtual_clock_) return virtual_now_;
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

Timer *Loop::create(uint64_t interval_ms, void *context, timer_callback callback) {
    Timer *timer = new Timer;
    timer->interval_ms = interval_ms;
    timer->context = context;
    timer->callback = callback;
    timer->id = ++last_timer_id;
    timers_.emplace(timer->id, timer);
    return timer;
}

Timer *Loop::find(TimerHandle handle) const {
    const auto found = timers_.find(handle.id());
    return found != timers_.end() ? found->second : nullptr;
}

void Loop::disarm(Timer *timer) {
    ++timer_generation;
    if (timer->running) timer->spare = queue_.extract({timer->deadline, timer->order});
    timer->running = false;
}

// Queues a running timer under its deadline and order, reusing the queue node it held before
// (if any): restarting a running timer, as a DTMF detector does on every sample, allocates
// nothing.
void Loop::enqueue(Timer *timer, Queue::node_type node) {
    timer->running = true;
    if (node.empty()) {
        queue_.emplace(QueueKey{timer->deadline, timer->order}, timer);
        return;
    }
    node.key() = QueueKey{timer->deadline, timer->order};
    queue_.insert(std::move(node));
}

// Queues `timer` for `deadline`, in the start's place in the order.
void Loop::place(Timer *timer, uint64_t deadline, uint64_t order, int repeat) {
    Queue::node_type node =
        timer->running ? queue_.extract({timer->deadline, timer->order}) : std::move(timer->spare);
    timer->deadline = deadline;
    timer->order = order;
    timer->remaining = repeat > 0 ? repeat : -1;
    enqueue(timer, std::move(node));
}

// The next deadline of a timer of `period` that fired for `fired` and runs again: one period
// on (the first one that still lies ahead when the process came late), moved up to the grid
// when the period is a whole number of grid steps.
uint64_t Loop::periodic_deadline(uint64_t fired, uint64_t period, uint64_t current) const {
    const uint64_t next = next_deadline(fired, period, current);
    return grid_ms_ != 0 && period % grid_ms_ == 0 ? on_grid(next, grid_ms_) : next;
}

// A timer started again from its own callback counts from the deadline it fired for, not from
// the moment its callback runs: it keeps its period however late the process woke for it.
void Loop::arm(Timer *timer, uint64_t delay_ms, int repeat) {
    const TimerStart start = take_start();
    const uint64_t deadline = timer == firing_ && delay_ms > 0
                                  ? periodic_deadline(firing_deadline_, delay_ms, start.at_ms)
                                  : add_saturating(start.at_ms, delay_ms);
    place(timer, deadline, start.place, repeat);
}

// A start taken earlier: its moment and its place in the order.
void Loop::arm_as(Timer *timer, const TimerStart &start, int repeat) {
    ++timer_generation;
    place(timer, add_saturating(start.at_ms, timer->interval_ms), start.place, repeat);
}

TimerStart Loop::take_start() {
    ++timer_generation;
    return {now(), next_order_++};
}

void Loop::destroy(Timer *timer) {
    disarm(timer);
    timers_.erase(timer->id);
    if (timer->in_callback)
        timer->destroyed = true;  // released when its callback returns
    else
        delete timer;
}

// Fires the earliest timer whose deadline is at or before `limit` among those armed before
// `armed_before` (an arming order).  False when none is due.
bool Loop::fire_first_due(uint64_t limit, uint64_t armed_before) {
    auto entry = queue_.begin();
    while (entry != queue_.end() && entry->first.first <= limit &&
           entry->first.second >= armed_before)
        ++entry;  // armed during this pass: it waits for the next one
    if (entry == queue_.end() || entry->first.first > limit) return false;
    Timer *timer = entry->second;
    fire(timer, queue_.extract(entry));
    return true;
}

// Runs the expiry of `timer`, taken off the queue in `node`.  A repeating timer is queued for
// its next deadline first, so that its callback may stop or re-time it.
void Loop::fire(Timer *timer, Queue::node_type node) {
    timer->running = false;
    ++timer_generation;
    if (virtual_clock_ && timer->deadline > virtual_now_) virtual_now_ = timer->deadline;
    const uint64_t fired = timer->deadline;
    if (timer->remaining != 1) {
        const uint64_t period = timer->interval_ms > 0 ? timer->interval_ms : 1;
        timer->deadline = periodic_deadline(timer->deadline, period, now());
        timer->order = next_order_++;
        if (timer->remaining > 0) --timer->remaining;
        enqueue(timer, std::move(node));
    } else {
        timer->spare = std::move(node);
    }
    timer->in_callback = true;
    void *const context = timer->context;
    const uint64_t interval_ms = timer->interval_ms;
    const Timer *const outer = firing_;
    const uint64_t outer_deadline = firing_deadline_;
    firing_ = timer;
    firing_deadline_ = fired;
    note_dispatch(context, true, interval_ms, true);
    timer->callback(context);
    note_dispatch(context, true, interval_ms, false);
    firing_ = outer;
    firing_deadline_ = outer_deadline;
    timer->in_callback = false;
    if (timer->destroyed) delete timer;
}

// One pass: every timer due at `limit` that was armed before the pass began, in queue order.
int Loop::fire_pass_at(uint64_t limit) {
    const uint64_t armed_before = next_order_;
    int fired = 0;
    while (fire_first_due(limit, armed_before)) ++fired;
    return fired;
}

int Loop::fire_pass() {
    return fire_pass_at(now());
}

// One turn at every deadline up to the target; a turn never comes at the moment of the turn
// before it (see loop_advance).
void Loop::advance(uint64_t ms) {
    const uint64_t target = add_saturating(virtual_now_, ms);
    bool turned = false;
    uint64_t last_turn = 0;
    if (!registrations_.empty()) serve_descriptors(0);
    end_turn();
    while (!queue_.empty()) {
        uint64_t moment = std::max(virtual_now_, queue_.begin()->first.first);
        if (turned && moment <= last_turn) {
            if (last_turn == UINT64_MAX) break;
            moment = last_turn + 1;
        }
        if (moment > target) break;
        virtual_now_ = moment;
        fire_pass_at(moment);
        turned = true;
        last_turn = moment;
        if (!registrations_.empty()) serve_descriptors(0);
        end_turn();
    }
    virtual_now_ = target;
}

int Loop::add_registration(int fd, void *context, sock_callback callback) {
    if (fd < 0 || callback == nullptr || epoll_fd_ < 0) return -1;
    remove_registration(fd);
    const uint64_t id = next_registration_id_++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    registrations_.emplace(id, Registration{fd, context, callback});
    registration_of_fd_[fd] = id;
    return 0;
}

int Loop::remove_registration(int fd) {
    auto found = registration_of_fd_.find(fd);
    if (found == registration_of_fd_.end()) return -1;
    registrations_.erase(found->second);
    registration_of_fd_.erase(found);
    // The descriptor may have been closed already; then the kernel dropped it itself.
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    return 0;
}

void Loop::dispatch_descriptor_event(const epoll_event &event) {
    // epoll_event is packed on x86-64: copy the id out instead of binding a reference to it.
    const uint64_t id = event.data.u64;
    if (id == SIGNAL_REGISTRATION_ID) {
        uint64_t count = 0;
        ssize_t ignored = read(signal_event_fd, &count, sizeof count);
        (void)ignored;
        log_hangup_signal();
        if (stop_signal_seen) stop_requested_ = true;
        return;
    }
    auto found = registrations_.find(id);
    if (found == registrations_.end()) return;  // removed by an earlier callback of this turn
    const Registration registration = found->second;
    int events = 0;
    if (event.events & (EPOLLIN | EPOLLHUP | EPOLLRDHUP)) events |= LOOP_EV_READABLE;
    if (event.events & (EPOLLERR | EPOLLHUP)) events |= LOOP_EV_ERROR;
    note_dispatch(registration.context, false, 0, true);
    registration.callback(registration.context, events, registration.fd);
    note_dispatch(registration.context, false, 0, false);
}

int Loop::serve_descriptors(int timeout_ms) {
    // Without a registration (and outside app_run, which watches its stop signal) nothing can
    // be ready: a step of the virtual clock skips the system call.
    if (epoll_fd_ < 0 || (timeout_ms == 0 && registrations_.empty() && signal_event_fd < 0))
        return 0;
    epoll_event events[MAX_EVENTS_PER_TURN];
    int ready;
    do {
        ready = epoll_wait(epoll_fd_, events, MAX_EVENTS_PER_TURN, timeout_ms);
    } while (ready < 0 && errno == EINTR && !stop_requested_);
    if (ready < 0) {
        if (errno != EINTR) ATA_LOG(1, "SYS ERROR: %m");
        return 0;
    }
    for (int i = 0; i < ready; ++i) dispatch_descriptor_event(events[i]);
    return ready;
}

// Milliseconds until the first deadline, or -1 when no timer runs.
int Loop::wait_for_next() {
    if (queue_.empty()) return -1;
    const uint64_t deadline = queue_.begin()->first.first;
    const uint64_t current = now();
    if (deadline <= current) return 0;
    const uint64_t wait = deadline - current;
    return static_cast<int>(wait > MAX_WAIT_MS ? MAX_WAIT_MS : wait);
}

int Loop::run() {
    stop_requested_ = false;
    signal_event_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signal_event_fd >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = SIGNAL_REGISTRATION_ID;
        epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, signal_event_fd, &event);
    }
    SignalDispositions old;
    const bool install = !stop_handlers_held;
    if (install) install_stop_handlers(&old);
    log_hangup_signal();
    if (stop_signal_seen) stop_requested_ = true;

    while (!stop_requested_) {
        const int wait = wait_for_next();
        serve_descriptors(virtual_clock_ && wait > 0 ? 0 : wait);
        if (stop_requested_) break;
        if (virtual_clock_) {
            // A virtual clock never moves by itself: jump to the next deadline.
            if (queue_.empty()) continue;
            virtual_now_ = std::max(virtual_now_, queue_.begin()->first.first);
        }
        fire_pass();
        end_turn();
    }

    if (install) restore_dispositions(old);
    stop_signal_seen = 0;
    if (signal_event_fd >= 0) {
        epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, signal_event_fd, nullptr);
        close(signal_event_fd);
        signal_event_fd = -1;
    }
    return 0;
}

// Made on first use (constant-initialised: no guard on every call).
std::unique_ptr<Loop> loop_instance;

inline Loop &loop() {
    if (!loop_instance) [[unlikely]]
        loop_instance = std::make_unique<Loop>(false);
    return *loop_instance;
}

// The timer of a handle, when it is a live timer of the current loop; else null.
Timer *checked(TimerHandle handle) {
    return handle == nullptr ? nullptr : loop().find(handle);
}

void itimer_expired(void *) {
    ItimerSlot &slot = loop().itimer;
    if (slot.callback != nullptr) slot.callback(slot.context, slot.arg);
}

}  // namespace

int app_run() {
    return loop().run();
}

void app_catch_stop_signals() {
    stop_signal_seen = 0;
    install_stop_handlers(nullptr);
    stop_handlers_held = true;
}

void loop_stop() {
    loop().request_stop();
}

TimerHandle create_timer(uint64_t interval_ms, void *context, timer_callback callback) {
    if (callback == nullptr) return nullptr;
    return TimerHandle(loop().create(interval_ms, context, callback)->id);
}

int set_timer_interval(TimerHandle handle, uint64_t interval_ms) {
    Timer *timer = checked(handle);
    if (timer == nullptr) return -1;
    timer->interval_ms = interval_ms;
    ++timer_generation;
    return 0;
}

int start_timer(TimerHandle handle, int repeat) {
    Timer *timer = checked(handle);
    if (timer == nullptr) return -1;
    loop().arm(timer, timer->interval_ms, repeat);
    return 0;
}

TimerStart loop_take_start() {
    return loop().take_start();
}

int start_timer_taken(TimerHandle handle, int repeat, TimerStart start) {
    Timer *timer = checked(handle);
    if (timer == nullptr) return -1;
    loop().arm_as(timer, start, repeat);
    return 0;
}

int stop_timer(TimerHandle handle) {
    Timer *timer = checked(handle);
    if (timer == nullptr) return -1;
    loop().disarm(timer);
    return 0;
}

int destroy_timer(TimerHandle handle) {
    Timer *timer = checked(handle);
    if (timer == nullptr) return -1;
    loop().destroy(timer);
    return 0;
}

bool timer_is_running(TimerHandle handle) {
    Timer *timer = checked(handle);
    return timer != nullptr && timer->running;
}

int register_sock(int fd, int, void *context, sock_callback callback) {
    return loop().add_registration(fd, context, callback);
}

int unregister_sock(int fd) {
    return loop().remove_registration(fd);
}

int register_itimer(void *context, itimer_callback callback, void *arg) {
    ItimerSlot &slot = loop().itimer;
    slot.context = context;
    slot.callback = callback;
    slot.arg = arg;
    if (slot.timer == nullptr) slot.timer = loop().create(0, nullptr, itimer_expired);
    return 0;
}

int start_itimer(uint64_t first_ms, uint64_t period_ms) {
    ItimerSlot &slot = loop().itimer;
    if (slot.timer == nullptr) return -1;
    slot.timer->interval_ms = period_ms;
    loop().arm(slot.timer, first_ms, -1);
    return 0;
}

int stop_itimer() {
    ItimerSlot &slot = loop().itimer;
    if (slot.timer == nullptr) return -1;
    loop().disarm(slot.timer);
    return 0;
}

uint64_t loop_now_ms() {
    return loop().now();
}

uint64_t loop_timer_generation() {
    return timer_generation;
}

void loop_use_virtual_clock() {
    loop_instance = std::make_unique<Loop>(true);
}

void loop_use_monotonic_clock() {
    loop_instance = std::make_unique<Loop>(false);
}

void loop_set_grid_ms(uint64_t grid_ms) {
    loop().set_grid(grid_ms);
}

void loop_advance(uint64_t ms) {
    Loop &current = loop();
    if (!current.is_virtual()) {
        ATA_LOG(2, "FAILED: loop_advance needs the virtual clock");
        return;
    }
    current.advance(ms);
}

void loop_stall(uint64_t ms) {
    if (!loop().is_virtual()) {
        ATA_LOG(2, "FAILED: loop_stall needs the virtual clock");
        return;
    }
    loop().stall(ms);
}

int loop_run_once(int timeout_ms) {
    int served = loop().serve_descriptors(timeout_ms);
    served += loop().fire_pass();
    loop().end_turn();
    return served;
}

void loop_set_dispatch_observer(dispatch_observer observer, void *context) {
    dispatch_watch = DispatchWatch{observer, context};
}

void loop_set_turn_hook(turn_callback hook, void *context) {
    loop().set_turn_hook(hook, context);
}

uint64_t loop_next_deadline_ms() {
    return loop().first_deadline();
}

int loop_timer_count() {
    return loop().timer_count();
}

int loop_sock_count() {
    return loop().sock_count();
}
