// Page link figures of the service on loopback.
//
// PageLogin/0: a page connects, logs in and reads its answer, with no other page connected.
// PageLogin/1: the same while another page keeps sending requests and never reads the answers,
// so that what the service writes to it piles up. The figure that matters is the time per login:
// the stalled page must not add to it.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lumo_assistant.h"
#include "lumo_log.h"
#include "lumo_page_client.h"
#include "lumo_page_codec.h"

namespace {

// The service in a data folder of its own, its log in that folder.
struct service_under_test {
    service_under_test() {
        char pattern[] = "/tmp/lumo-page-bench-XXXXXX";
        folder = mkdtemp(pattern);
        setenv("LUMO_DATA_HOME", folder.c_str(), 1);
        setenv("LUMO_PAGE_PORT", "0", 1);
        setenv("LUMO_LAUNCHER_PORT", "1", 1);
        setenv("LUMO_LAUNCHER_PATH", (folder + "/no-launcher").c_str(), 1);
        service = std::make_unique<lumo_assistant>();
        service->run();
    }
    ~service_under_test() {
        service->stop();
        service.reset();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
    std::unique_ptr<lumo_assistant> service;
};

// A page that sends requests in a loop and never reads: its receive buffer is made small so that
// the answers pile up in the service at once.
class stalled_page {
public:
    explicit stalled_page(uint16_t port) {
        client_.connect(port);
        const int small = 4096;
        setsockopt(client_.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::vector<uint8_t> request;
        lumo_append_page_message(MsgHead{0, 0, LUMO_WEB_NOTIFY, 0, 0}, nullptr, 0, request);
        for (int i = 0; i < 512; ++i)
            burst_.insert(burst_.end(), request.begin(), request.end());
        thread_ = std::thread([this] {
            while (running_ && client_.send_raw(burst_.data(), burst_.size()) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    }
    ~stalled_page() {
        running_ = false;
        thread_.join();
    }

private:
    lumo_page_client client_;
    std::vector<uint8_t> burst_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

void PageLogin(benchmark::State& state) {
    service_under_test under_test;
    const uint16_t port = under_test.service->page_port();
    std::unique_ptr<stalled_page> stalled;
    if (state.range(0) == 1) {
        stalled = std::make_unique<stalled_page>(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const tLUMO_WEB_LOGIN login = lumo_page_client::make_login("127.0.0.1", 1);
    for (auto _ : state) {
        lumo_page_client page;
        lumo_page_reply reply;
        if (page.connect(port) != 0 || !page.login(login, reply, 20000)) {
            state.SkipWithError("no login answer");
            break;
        }
    }
}
BENCHMARK(PageLogin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
