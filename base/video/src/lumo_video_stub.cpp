// Placeholder bodies: every call reports failure until the real back ends are in place.
#include "lumoVideo.h"
#include "lumo_log.h"

// Init reports success (0) so that start-up continues; the creators below return nullptr and the
// other calls return -1.
int lumo_video_init() {
    return 0;
}
void lumo_video_destory() {}
// Reports a medium CPU, which h264_encoder.cpp maps to the superfast preset.
int lumo_h264enc_level() {
    return LUMO_H264_LEVEL_MEDIUM_CPU;
}
// -1 reports that no camera list is available.
int lumo_camera_list(lumo_camera_info*, int) {
    return -1;
}
void lumo_camera_set_file(const char*) {}
Camera* create_camera() {
    return nullptr;
}
H264Encoder* create_H264Encoder(int) {
    return nullptr;
}
common_video_decode* create_comm_video_decoder(const char*, int, int, int) {
    return nullptr;
}
picture_mix* create_picture_mix(const char*) {
    return nullptr;
}
int lumo_create_picture(const char*, const unsigned char*, int, int, int) {
    return -1;
}
int PicScale_bgr242bgr24(const unsigned char*, unsigned char*, int, int, int, int) {
    return -1;
}
int PicScale3(const unsigned char*, unsigned char*, int, int, int, int) {
    return -1;
}
