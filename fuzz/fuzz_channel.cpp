#include "fuzz_channel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "channel/call_states.h"
#include "core/coordinator.h"
#include "media/audio_dev.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "voip/ipp_callback.h"

namespace {

int agent_fd = -1;
std::string fuzz_root;

void remove_root() {
    std::error_code ignored;
    std::filesystem::remove_all(fuzz_root, ignored);
}

int bind_agent(const std::string &path) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) std::abort();
    return fd;
}

FxoChannel *make_channel() {
    log_set_threshold(0);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    char pattern[] = "/tmp/ata-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
    if (mkdtemp(pattern) == nullptr) std::abort();
    fuzz_root = pattern;
    std::atexit(remove_root);
    set_root_dir(pattern);
    std::filesystem::create_directories(root_path("/tmp"));
    std::filesystem::create_directories(root_path("/etc"));
    loop_use_virtual_clock();
    coordinator_init();
    audio_dev_init();
    agent_fd = bind_agent(root_path("/tmp/.ippui_cli0"));

    auto *channel = new FxoChannel{};
    // Zero initialisation would leave 0 here, which is a valid descriptor number; -1 is not.
    channel->audio.ctl_fd = -1;
    channel->mute_request = MUTE_REQUEST_NONE;
    register_audio(&channel->audio, 0);
    if (callback_create(channel, "/tmp/.ippui0") == nullptr) std::abort();
    register_channel(0, channel);
    ata_state_machine_init(&channel->sm);
    ata_load_state(channel, FXO_IDLE_STATE_NAME, fxo_idle_state, NO_TIMEOUT, 1, nullptr);
    return channel;
}

}  // namespace

FxoChannel *fuzz_channel() {
    static FxoChannel *channel = make_channel();
    return channel;
}

void fuzz_drain_agent() {
    char buffer[2048];
    // An empty datagram returns 0 and must not end the loop; an empty queue gives -1.
    while (recv(agent_fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
    }
}
