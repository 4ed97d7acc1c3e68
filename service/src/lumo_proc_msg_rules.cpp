/*
 * Answers two questions asked before a message is handled: what payload an id must carry, and
 * whether a page connection may send it. lumo_record_size_of maps each id to a rule and a byte
 * count, and lumo_record_fits applies that rule to the actual pointer and length.
 * lumo_page_may_send accepts every id of lumo_only_page_sends plus a short list of UI ids a page
 * may also send; all other ids are refused to a page.
 */
#include "lumo_proc_msg_rules.h"

#include <cstring>

#include "lumo_msg.h"

namespace {

using rule = lumo_record_rule;

// Ids whose payload is one 4-byte integer are checked against this count instead of the size of a
// record type.
constexpr uint32_t INT_BYTES = 4;

}  // namespace

// LUMO_WEB_MEDIA_RESET and LUMO_WEB_MEDIA_ERROR share one record size, and most UI switches share
// the 4-byte integer. LUMO_UI_SPE_RES accepts the effect record plus any trailing bytes. Any id
// not listed gets rule none.
lumo_record_size lumo_record_size_of(uint32_t msg_id) {
    switch (msg_id) {
        case LUMO_WEB_LOGIN:
            return {rule::exact, sizeof(tLUMO_WEB_LOGIN)};
        case LUMO_WEB_START_PLAY:
            return {rule::exact, INT_BYTES};
        case LUMO_WEB_MEDIA_RESET:
        case LUMO_WEB_MEDIA_ERROR:
            return {rule::exact, sizeof(tLUMO_WEB_MEDIA_RESET)};
        case LUMO_UI_CAMERA_OPEN:
            return {rule::exact, sizeof(tLUMO_UI_CAMERA_OPEN)};
        case LUMO_UI_CAMERA_CTL_THIN:
            return {rule::exact, sizeof(tLUMO_UI_CAMERA_CTL_THIN)};
        case LUMO_UI_CAMERA_CTL_RGB:
            return {rule::exact, sizeof(double_rgb_t)};
        case LUMO_UI_SPE:
            return {rule::exact, sizeof(tLUMO_UI_SPE)};
        case LUMO_UI_SPE_RES:
            return {rule::at_least, sizeof(tLUMO_UI_SPE)};
        case LUMO_UI_OSD:
            return {rule::exact, sizeof(tLUMO_UI_OSD)};
        case LUMO_UI_MUSIC_PLAY:
            return {rule::exact, sizeof(tLUMO_UI_MUSIC_PLAY)};
        case LUMO_UI_VOICE:
            return {rule::exact, sizeof(tLUMO_UI_VOICE)};
        case LUMO_UI_VOICE_EFFECTS:
            return {rule::exact, sizeof(tLUMO_UI_VOICE_EFFECTS)};
        case LUMO_UI_AR_SCALE:
            return {rule::exact, sizeof(tLUMO_UI_AR_SCALE)};
        case LUMO_UI_AR_POSITION:
            return {rule::exact, sizeof(tLUMO_UI_AR_POSITION)};
        case LUMO_UI_RECORD:
            return {rule::exact, sizeof(tLUMO_UI_RECORD)};
        case LUMO_UI_GET_THUMBNAIL:
            return {rule::exact, sizeof(tLUMO_UI_GET_THUMBNAIL)};
        case LUMO_UI_PUBLISH:
            return {rule::exact, sizeof(tLUMO_UI_PUBLISH)};
        case LUMO_UI_MUSIC_DURATION:
            // The byte count is unused for text: any nonzero length passes as long as a NUL lies
            // inside it.
            return {rule::text, 0};
        case LUMO_UI_CAMERA_CTL_AR:
        case LUMO_UI_SETMUTE:
        case LUMO_UI_SET_VOICECHANNEL:
        case LUMO_UI_MUSIC_VOLUME:
        case LUMO_UI_MIC_VOLUME:
        case LUMO_UI_KTV_MODE:
        case LUMO_UI_NOISE_REDUCTION:
        case LUMO_UI_MIRROR_TURN_ROUND:
        case LUMO_UI_WHITE_LEVEL:
        case LUMO_UI_DERMABRASION_LEVEL:
        case LUMO_UI_SET_WHITE:
        case LUMO_UI_SET_DERMABRASION:
        case LUMO_UI_BEAUTY_RESET:
        case LUMO_UI_PRE_DISPLAY:
        case LUMO_UI_SET_DREAM:
        case LUMO_UI_SET_DREAM_LEVEL:
            return {rule::exact, INT_BYTES};
        default:
            return {rule::none, 0};
    }
}

bool lumo_record_fits(uint32_t msg_id, const void* payload, uint32_t length) {
    const lumo_record_size size = lumo_record_size_of(msg_id);
    // Rule none accepts anything, even a null payload; every other rule needs a non-null payload.
    // Example: LUMO_UI_OSD with sizeof(tLUMO_UI_OSD)+1 bytes fails exact, while LUMO_UI_SPE_RES
    // with that length passes at_least.
    switch (size.rule) {
        case rule::none:
            return true;
        case rule::exact:
            return payload != nullptr && length == size.bytes;
        case rule::at_least:
            return payload != nullptr && length >= size.bytes;
        case rule::text:
            // memchr searches only the received length, so a text without a terminator inside the
            // payload is refused instead of being read past its end.
            return payload != nullptr && length > 0 && memchr(payload, '\0', length) != nullptr;
    }
    // Reached only for a rule value outside the enumerators, which is refused.
    return false;
}

// LUMO_WEB_CLOSED, LUMO_WEB_LOGOUT and the other ids here without a size case in
// lumo_record_size_of fall to rule none there.
bool lumo_only_page_sends(uint32_t msg_id) {
    switch (msg_id) {
        case LUMO_WEB_CLOSED:
        case LUMO_WEB_LOGIN:
        case LUMO_WEB_LOGOUT:
        case LUMO_WEB_START_PLAY:
        case LUMO_WEB_STOP_PLAY:
        case LUMO_WEB_TAKE_PHOTO:
        case LUMO_WEB_GET_PHOTO:
        case LUMO_WEB_VIDEO1_OPEN:
        case LUMO_WEB_AUDIO1_OPEN:
        case LUMO_WEB_VIDEO2_OPEN:
        case LUMO_WEB_AUDIO2_OPEN:
        case LUMO_WEB_VIDEO3_OPEN:
        case LUMO_WEB_AUDIO3_OPEN:
        case LUMO_WEB_NOTIFY:
        case LUMO_WEB_MEDIA_RESET:
        case LUMO_WEB_MEDIA_ERROR:
        case LUMO_WEB_INFO_OPEN:
            return true;
        default:
            return false;
    }
}

// For example, LUMO_UI_OSD is in neither list, so a page sending it gets false. LUMO_UI_SETMUTE
// passes here and must still meet its 4-byte exact rule.
bool lumo_page_may_send(uint32_t msg_id) {
    if (lumo_only_page_sends(msg_id))
        return true;
    switch (msg_id) {
        case LUMO_UI_CAMERA_OPEN:  // the page may open the camera as well
        case LUMO_UI_SETMUTE:
        case LUMO_UI_SET_VOICECHANNEL:
        case LUMO_UI_CAMERA_XCHANGE:
        case LUMO_UI_MUSIC_DURATION:
        case LUMO_UI_SET_DERMABRASION:
        case LUMO_UI_SET_DREAM:
        case LUMO_UI_SET_DREAM_LEVEL:
            return true;
        default:
            return false;
    }
}
