/*
 * Turns an incoming subtitle message into an overlay request for the media controller. on_osd
 * copies the record out of the payload and checks the text length and the controller. It then
 * terminates the text and font name inside that local copy, converts it with lumo_osd_from_record
 * and passes the result with the record's kind and font name. The converted text points into the
 * local record, so it lives only for the call.
 */
#include "lumo_proc_msg_osd.h"

#include <cstring>

#include "lumo_log.h"
#include "lumo_proc_msg_ctrl.h"

lumo_osd_t lumo_osd_from_record(const tLUMO_UI_OSD& record) {
    lumo_osd_t osd{};
    // The first three colour bytes are taken in reverse order and alpha stays last, e.g.
    // {10,20,30,255} becomes {30,20,10,255}.
    osd.text_color = {record.text_rgba[2], record.text_rgba[1], record.text_rgba[0],
                      record.text_rgba[3]};
    osd.band_color = {record.back_rgba[2], record.back_rgba[1], record.back_rgba[0],
                      record.back_rgba[3]};
    osd.font_size_px = record.osd_flags[0];
    osd.scroll_enable = record.osd_flags[1];
    osd.direction = record.osd_flags[2];
    osd.speed_px = record.osd_flags[3];
    // Narrowed to 16 signed bits, so for example 65535 becomes -1.
    osd.top_y = static_cast<int16_t>(record.osd_top);
    osd.passes = record.osd_param;
    osd.text_len = static_cast<int>(record.text_len);
    osd.text = record.text;
    return osd;
}

int lumo_proc_msg_ctrl::on_osd(const msg_in& in) {
    tLUMO_UI_OSD record;
    // Working on a local copy lets the terminators below be written without touching the incoming
    // payload.
    std::memcpy(&record, in.payload, sizeof record);
    // Lengths of LUMO_OSD_MAX_TEXT_BYTES or more are refused, so the terminator at text[text_len]
    // below is only written for lengths up to 259.
    if (record.text_len >= LUMO_OSD_MAX_TEXT_BYTES) {
        debug_info("osd 内容过长, 支持的长度为:%u, 输入的长度为:%u", LUMO_OSD_MAX_TEXT_BYTES,
                   record.text_len);
        return -1;
    }
    if (ctrl_ == nullptr) {
        debug_info("media controller missing");
        return -1;
    }
    record.text[record.text_len] = '\0';
    record.font_name[sizeof record.font_name - 1] = '\0';
    lumo_osd_t osd = lumo_osd_from_record(record);
    return ctrl_->lumo_set_osd(record.osd_kind, &osd, record.font_name);
}
