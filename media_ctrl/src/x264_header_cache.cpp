/*
 * Builds the H.264 sequence and picture parameter sets once from a probe encoder configured by the
 * parameter file, and keeps copies in a locked static cache.
 */
#include "x264_header_cache.h"

#include <memory>
#include <mutex>
#include <vector>

#include "lumoVideo.h"
#include "lumo_log.h"
#include "media_param.h"

namespace {

constexpr size_t kMaxSpsBytes = 128;

struct header_cache {
    std::mutex lock;
    std::vector<unsigned char> sps;
    std::vector<unsigned char> pps;
};

header_cache& cache() {
    static header_cache instance;
    return instance;
}

// Runs under the cache lock, so concurrent first calls build only one probe encoder.
bool fill_cache(header_cache& c, int level) {
    const std::optional<media_param> param = get_media_param();
    if (!param) {
        debug_info("get video param err");
        return false;
    }
    std::unique_ptr<H264Encoder> encoder(create_H264Encoder(param->local_h264_br));
    if (!encoder) {
        debug_info("new H264Encoder(600000) err");
        return false;
    }
    unsigned char* sps = nullptr;
    unsigned char* pps = nullptr;
    int sps_len = 0;
    int pps_len = 0;
    if (!encoder->init(LUMO_SIZE_QCIF, param->frame_rate, param->local_h264_gop, level,
                       LUMO_H264_HEADER_PROBE) ||
        encoder->get_headers(&sps, &sps_len, &pps, &pps_len) != 0 || sps_len <= 0 ||
        static_cast<size_t>(sps_len) > kMaxSpsBytes || pps_len <= 0)
        return false;
    // The sets are copied before the probe encoder is destroyed at return. The vectors are never
    // assigned again, so the returned pointers stay valid.
    c.sps.assign(sps, sps + sps_len);
    c.pps.assign(pps, pps + pps_len);
    return true;
}

}  // namespace

int cached_x264_headers(int level, void** sps, int* sps_len, void** pps, int* pps_len) {
    header_cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    // A failed fill leaves sps empty, so the next call retries. Once the cache is filled, the
    // level argument is ignored.
    if (c.sps.empty() && !fill_cache(c, level))
        return -1;
    *sps = c.sps.data();
    *sps_len = static_cast<int>(c.sps.size());
    *pps = c.pps.data();
    *pps_len = static_cast<int>(c.pps.size());
    return 0;
}
