// The controller's text operations: subtitle and lyrics.
#include "lumo_log.h"
#include "lumo_media_ctrl_base.h"

int lumo_media_ctrl_base::lumo_set_osd(int, lumo_osd_t*, const char*) {
    debug_info("lumo_set_osd");
    return -1;
}

void lumo_media_ctrl_base::load_lyric_track(const char*, lumo_media_data*) {}

lumo_lrc_track* lumo_media_ctrl_base::lyric_track() {
    return nullptr;
}

void lumo_media_ctrl_base::destroy_lyric_track() {}
