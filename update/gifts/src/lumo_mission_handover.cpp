/*
 * Copies the mission store to a temporary file, then renames it over the target while holding the
 * system-wide named mutexes "Global\read_DB" and "Global\refresh_UI". A reader that takes the same
 * two mutexes therefore sees either the previous copy or the new one. lumo_named_mutex_hold keeps
 * a named mutex for its own lifetime and unlocks it on destruction only when it was taken.
 */
#include "lumo_mission_handover.h"

#include <cstdio>

#include "lumo_log.h"

lumo_named_mutex_hold::lumo_named_mutex_hold(const char* name) {
    const lumo_open_result opened = mutex_.open_or_create(name, true);
    if (opened == lumo_open_result::created) {
        owned_ = true;
    } else if (opened == lumo_open_result::already_exists) {
        // Waits without limit; an abandoned mutex still counts as taken.
        const lumo_wait_result waited = mutex_.lock(LUMO_INFINITE);
        owned_ = waited == lumo_wait_result::signalled || waited == lumo_wait_result::abandoned;
    }
    if (!owned_)
        debug_info("[error] named mutex %s cannot be taken", name);
}

lumo_named_mutex_hold::~lumo_named_mutex_hold() {
    if (owned_)
        mutex_.unlock();
}

int lumo_hand_over_missions(MissionStore& store, const std::string& target) {
    const std::string temporary = target + ".tmp";
    if (store.backup_to(temporary) != 0) {
        std::remove(temporary.c_str());
        return -1;
    }
    // Taken only after the slow backup, in the same order the reader uses, so the mutexes are held
    // just for the rename.
    lumo_named_mutex_hold read_db("Global\\read_DB");
    lumo_named_mutex_hold refresh_ui("Global\\refresh_UI");
    if (!read_db.owned() || !refresh_ui.owned() ||
        std::rename(temporary.c_str(), target.c_str()) != 0) {
        debug_info("[error] copy of the mission store not handed over to %s", target.c_str());
        std::remove(temporary.c_str());
        return -1;
    }
    return 0;
}
