// The service's effect resources: effect and voice-effect preparation with the controller calls
// that follow, the catalogues, "version.conf" and the machine identity.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "lumo_effect_res.h"
#include "lumo_log.h"
#include "lumo_machine_id.h"
#include "lumo_paths.h"
#include "lumo_service_parts.h"
#include "lumo_thread.h"

namespace {

// Background mode of an AR background file: 2 removes the background, 0 a picture (a file whose
// extension contains ".png"), 1 a video. Only the file name's extension counts, not a ".png"
// elsewhere in the path (a folder "shots.png/" holds videos too).
int ar_background_mode(const tLUMO_UI_SPE& effect) {
    if (effect.spe_opt != 0)
        return 2;
    const std::string extension = std::filesystem::path(effect.spe_path).extension().string();
    return extension.find(".png") != std::string::npos ? 0 : 1;
}

// Fetches the machine identity on a thread of its own, so that a missing web server does not
// hold up the service's start; the transport refuses channels until the identity is there.
class machine_id_fetcher : public _lumo_thread_base {
public:
    machine_id_fetcher(std::string data_dir, std::string web_host)
        : data_dir_(std::move(data_dir)), web_host_(std::move(web_host)) {
        thread_.start(this, "machine-id");
    }
    ~machine_id_fetcher() override {
        cancel_.unlock();
        thread_.stop();
    }

    int run() override {
        lumo_machine_id_fetch fetch;
        fetch.cancel = &cancel_;
        const std::string id = lumo_obtain_machine_id(data_dir_, web_host_, fetch);
        std::lock_guard<std::mutex> guard(mutex_);
        std::snprintf(id_, sizeof id_, "%s", id.c_str());
        return 0;
    }
    const char* id() {
        std::lock_guard<std::mutex> guard(mutex_);
        return id_;
    }

private:
    const std::string data_dir_;
    const std::string web_host_;
    std::mutex mutex_;
    char id_[kLumoMachineIdBytes + 1] = {};
    lumo_thread_sem cancel_;
    lumo_thread_base thread_;
};

class effect_store_part : public lumo_effect_store {
public:
    explicit effect_store_part(const lumo_service_context& ctx)
        : ctx_(ctx),
          temp_dir_(lumo_temp_dir()),
          machine_id_(ctx.data_dir, lumo_load_version_conf(ctx.data_dir).web_host) {
        lumo_make_effect_folders(temp_dir_);
    }

    int prepare_effect(const tLUMO_UI_SPE& effect) override {
        std::string prepared;
        if (lumo_prepare_effect(temp_dir_, effect.spe_type, effect.spe_path, prepared) != 0) {
            return -1;
        }
        if (ctx_.controller == nullptr)
            return -1;
        if (effect.spe_type == LUMO_EFFECT_AR_BACK) {
            return ctx_.controller->lumo_set_ar_background(ar_background_mode(effect),
                                                           prepared.c_str());
        }
        int option = effect.spe_opt;
        if (effect.spe_type != LUMO_EFFECT_BEAUTY && option == 0)
            option = 2;
        return ctx_.controller->set_video_effects(option, prepared.c_str());
    }

    int play_voice_effect(const char* path) override {
        std::string prepared;
        if (path == nullptr || lumo_prepare_voice_effect(temp_dir_, path, prepared) != 0)
            return -1;
        return ctx_.controller != nullptr ? ctx_.controller->lumo_play_effects(prepared.c_str())
                                          : -1;
    }

    int get_res(lumo_event_t kind, std::vector<effects_path_t>& out) override {
        return lumo_read_catalogue(ctx_.data_dir, static_cast<uint32_t>(kind), out);
    }

    const char* machine_id() const override { return machine_id_.id(); }

private:
    const lumo_service_context ctx_;
    const std::string temp_dir_;
    mutable machine_id_fetcher machine_id_;
};

}  // namespace

std::unique_ptr<lumo_effect_store> lumo_create_effect_store(const lumo_service_context& ctx) {
    return std::make_unique<effect_store_part>(ctx);
}
