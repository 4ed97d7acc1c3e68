// Hands the assistant its copy of the mission store ("histroy/res.db").
//
// The copy is written with SQLite's backup API into "<target>.tmp" first, and only then, under
// the named mutexes "Global\read_DB" and "Global\refresh_UI" (taken in this order, as the
// assistant takes them), renamed over the target. A reader therefore always opens a whole
// database: the old copy or the new one, never one half written.
#pragma once

#include <string>

#include "lumo_mission_store.h"
#include "lumo_named_object.h"

// 0, or -1 with a log line (the previous copy stays).
int lumo_hand_over_missions(MissionStore& store, const std::string& target);

// Takes a named mutex as both programs do: opened and waited for without limit when it exists,
// created owned otherwise. Released and closed by the destructor.
class lumo_named_mutex_hold {
public:
    explicit lumo_named_mutex_hold(const char* name);
    ~lumo_named_mutex_hold();
    lumo_named_mutex_hold(const lumo_named_mutex_hold&) = delete;
    lumo_named_mutex_hold& operator=(const lumo_named_mutex_hold&) = delete;

    bool owned() const { return owned_; }

private:
    lumo_named_mutex mutex_;
    bool owned_ = false;
};
