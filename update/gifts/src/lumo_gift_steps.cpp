/*
 * Moves one gift file through its stored steps. lumo_run_gift_file builds a file_steps that reads
 * the stored step, loads the stored local path when resuming in the middle, and calls advance
 * repeatedly, storing each new step before the next. Each step works on paths derived from local_:
 * the temporary "<local>.lumo" and the prepared "<local>.lumo.en". lumo_gift_local_path chooses
 * local_ at download time, asking the store so two gifts never share a path.
 */
#include "lumo_gift_steps.h"

#include <cstdio>
#include <filesystem>

#include "lumo_effect_res.h"
#include "lumo_gift_download.h"
#include "lumo_http_fetch.h"
#include "lumo_log.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTempSuffix = ".lumo";
constexpr const char* kPreparedSuffix = ".en";
// Steps taken in one run at most: a run that goes back to the download more than once stops.
constexpr int kMaxStepsPerRun = 10;

const char* folder_of(lumo_gift_file file) {
    return file == lumo_gift_file::big ? "gifts/" : "png_flv/";
}

bool exists(const std::string& path) {
    std::error_code ignored;
    // A failed status lookup counts as missing, since the error is ignored.
    return fs::exists(fs::symlink_status(path, ignored));
}

// One run of the steps: the local path passes from step to step.
class file_steps {
public:
    file_steps(MissionStore& store, int64_t id, lumo_gift_file file, const lumo_gift_steps_env& env)
        : store_(store), id_(id), file_(file), env_(env) {}

    int run() {
        int step = 0;
        if (store_.read_step(id_, file_, &step) != 0)
            return -1;
        // Only steps 2 to 4 need the stored path; at step 1, download() chooses it.
        if (step > LUMO_STEP_DOWNLOAD && step < LUMO_STEP_DONE &&
            store_.read_local(id_, file_, &local_) != 0)
            return -1;
        // Example: a mission at step 3 runs clean (to 4) and promote (to 5), then returns 0. A
        // step that returns itself ends the run with -1 and keeps the stored step.
        for (int taken = 0; step < LUMO_STEP_DONE; ++taken) {
            if (taken == kMaxStepsPerRun)
                return -1;
            const int next = advance(step);
            // Each step is stored as soon as it is reached, so a run cut short resumes at the last
            // stored step.
            if (next == step || store_.set_step(id_, file_, next) != 0)
                return -1;
            step = next;
        }
        return 0;
    }

private:
    // The step after step, or step itself when it failed.
    int advance(int step) {
        switch (step) {
            case LUMO_STEP_DOWNLOAD:
                return download() ? LUMO_STEP_PREPARE : step;
            case LUMO_STEP_PREPARE:
                return prepare();
            case LUMO_STEP_CLEAN:
                return clean();
            case LUMO_STEP_PROMOTE:
                return promote();
            default:
                // A stored step below 1 starts again at the download.
                return LUMO_STEP_DOWNLOAD;
        }
    }

    std::string temp() const { return local_ + kTempSuffix; }
    std::string prepared() const { return temp() + kPreparedSuffix; }

    bool download() {
        std::string url, etag;
        if (store_.read_url(id_, file_, &url) != 0 ||
            !lumo_gift_local_path(store_, id_, file_, url, env_.data_dir, &local_)) {
            debug_info("[gift] mission %lld: no file name in its URL", static_cast<long long>(id_));
            return false;
        }
        int result = env_.download(url, temp(), &etag);
        // Each LUMO_HTTP_TOKEN_INVALID answer gets a new token and the same download again. The
        // loop ends on any other result, or when renew_token returns false.
        while (result == LUMO_HTTP_TOKEN_INVALID && env_.renew_token())
            result = env_.download(url, temp(), &etag);
        if (result != 0) {
            debug_info("[gift] mission %lld: download failed: %d", static_cast<long long>(id_),
                       result);
            return false;
        }
        // Step 2 counts as reached only once the path and ETag are stored; otherwise the mission
        // stays at step 1.
        return store_.store_file(id_, file_, local_, etag) == 0;
    }

    int prepare() {
        if (local_.empty() || !exists(temp()))
            return LUMO_STEP_DOWNLOAD;  // nothing to prepare: fetch it again
        bool ok = false;
        if (file_ == lumo_gift_file::big) {
            ok = lumo_scramble_file(temp(), prepared());
        } else {
            // std::rename's behaviour on an existing target is implementation-defined, so an old
            // prepared file is removed first.
            std::remove(prepared().c_str());
            ok = std::rename(temp().c_str(), prepared().c_str()) == 0;
        }
        if (!ok)
            debug_info("[gift] %s cannot be prepared", temp().c_str());
        return ok ? LUMO_STEP_CLEAN : LUMO_STEP_PREPARE;
    }

    int clean() {
        if (local_.empty() || !exists(prepared()))
            return LUMO_STEP_DOWNLOAD;
        // The removal results are not checked; the existence checks that follow decide, and either
        // file still present keeps step 3.
        std::remove(local_.c_str());
        std::remove(temp().c_str());
        return exists(local_) || exists(temp()) ? LUMO_STEP_CLEAN : LUMO_STEP_PROMOTE;
    }

    int promote() {
        if (!local_.empty() && std::rename(prepared().c_str(), local_.c_str()) == 0)
            return LUMO_STEP_DONE;
        if (!local_.empty() && !exists(prepared()) && exists(local_))
            return LUMO_STEP_DONE;  // renamed by an earlier run that ended before its record
        // A prepared file that could not be renamed stays at step 4; with neither the prepared nor
        // the final file, the file goes back to the download.
        return exists(prepared()) ? LUMO_STEP_PROMOTE : LUMO_STEP_DOWNLOAD;
    }

    MissionStore& store_;
    const int64_t id_;
    const lumo_gift_file file_;
    const lumo_gift_steps_env& env_;
    std::string local_;
};

}  // namespace

bool lumo_gift_local_path(MissionStore& store, int64_t id, lumo_gift_file file,
                          const std::string& url, const std::string& data_dir, std::string* local) {
    std::string name;
    if (!lumo_gift_file_name(url, &name))
        return false;
    const std::string folder = data_dir + folder_of(file);
    const int64_t gift = store.gift_of(id);
    *local = folder + name;
    // Example: if gift 7 already holds "png_flv/star.png", gift 9 with the same name gets
    // "png_flv/9_star.png".
    if (store.local_taken(*local, gift))
        *local = folder + std::to_string(gift) + "_" + name;
    return true;
}

int lumo_run_gift_file(MissionStore& store, int64_t id, lumo_gift_file file,
                       const lumo_gift_steps_env& env) {
    return file_steps(store, id, file, env).run();
}
