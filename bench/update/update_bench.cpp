// Loopback figures of the updater's package download from the web peer.
//
// FetchToFile: lumo_http_fetch, as the version check downloads a package (a file opened for
// appending, progress each piece, the resume bookkeeping).
// CurlToFile: the established peer, libcurl's easy interface writing the same answer to a file
// with nothing else around it.
// FetchLimited: the same download with the receive-speed limit the updater uses by default
// (4 MiB/s); bytes_per_second shows the rate that actually passes.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "lumo_http_fetch.h"
#include "lumo_log.h"
#include "lumo_web_peer.h"

namespace {

constexpr size_t kPackageBytes = 16 * 1024 * 1024;

struct served_package {
    served_package() {
        vfs_log_init("/dev/null");
        std::string data(kPackageBytes, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 2654435761u >> 24);
        peer.start();
        peer.add_file("/files/package.deb", data);
        url = peer.base_url() + "files/package.deb";
        target = (std::filesystem::temp_directory_path() / "lumo-update-bench.deb").string();
    }
    lumo_web_peer peer;
    std::string url;
    std::string target;
};

served_package& package() {
    static served_package served;
    return served;
}

void set_rate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

void FetchToFile(benchmark::State& state, int64_t limit) {
    lumo_http_client client;
    lumo_http_fetch_request request;
    request.url = package().url;
    request.target = package().target;
    request.expected_length = kPackageBytes;
    request.max_receive_bytes_per_s = limit;
    for (auto _ : state) {
        std::remove(request.target.c_str());
        if (lumo_http_fetch(client, request) != 0)
            state.SkipWithError("download failed");
    }
    std::remove(request.target.c_str());
    set_rate(state);
}

void CurlToFile(benchmark::State& state) {
    CURL* handle = curl_easy_init();
    for (auto _ : state) {
        FILE* file = std::fopen(package().target.c_str(), "wb");
        curl_easy_setopt(handle, CURLOPT_URL, package().url.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, file);
        const CURLcode result = curl_easy_perform(handle);
        std::fclose(file);
        if (result != CURLE_OK)
            state.SkipWithError("download failed");
    }
    curl_easy_cleanup(handle);
    std::remove(package().target.c_str());
    set_rate(state);
}

BENCHMARK_CAPTURE(FetchToFile, Unlimited, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FetchToFile, Limited4MiB, 4 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
