/*
 * Merges rows read from the resource database into three lists, each only growing. Backgrounds and
 * effect pictures are matched by id against this object's lists. Voice effects are matched by name
 * and path, and are appended only while the named mutex is held. merge returns just the entries
 * that were new.
 */
#include "effects/effect_lists.h"

#include <algorithm>

#include "app/trace.h"
#include "lumo_named_object.h"

namespace {

// These are the obj_type values that res_db's query selects: 1, 4 and 5.
constexpr int kTypeBackground = 1;
constexpr int kTypeSpecialEffect = 4;
constexpr int kTypeVoiceEffect = 5;
constexpr const char* kVoiceListMutex = "lumo_audio_effect";

// An abandoned mutex still counts as owned: the lock is held even though the previous holder ended
// without releasing it.
bool owned(lumo_wait_result result) {
    return result == lumo_wait_result::signalled || result == lumo_wait_result::abandoned;
}

}  // namespace

// A linear scan by id; returns true only when the row was appended.
bool CEffectLists::add_by_id(std::vector<CResRow>& list, const CResRow& row) {
    const bool listed = std::any_of(list.begin(), list.end(),
                                    [&](const CResRow& item) { return item.id == row.id; });
    if (!listed)
        list.push_back(row);
    return !listed;
}

CEffectAdditions CEffectLists::merge(const std::vector<CResRow>& rows, uint32_t lock_wait_ms) {
    CEffectAdditions added;
    std::vector<CVoiceEffect> voices;
    for (const CResRow& row : rows) {
        if (row.type == kTypeBackground) {
            if (add_by_id(backgrounds_, row))
                added.backgrounds.push_back(row);
        } else if (row.type == kTypeSpecialEffect && row.spe_type == kEffectPictureKind) {
            if (add_by_id(pictures_, row))
                added.pictures.push_back(row);
        } else if (row.type == kTypeVoiceEffect && !row.name.empty() && !row.big_local.empty()) {
            voices.push_back({row.name, row.big_local});
        }
    }
    added.voices = merge_voices(voices, lock_wait_ms);
    // Set even when nothing was new, and even when the voice effects were skipped because the
    // mutex was busy.
    loaded_ = true;
    return added;
}

std::vector<CVoiceEffect> CEffectLists::merge_voices(const std::vector<CVoiceEffect>& found,
                                                     uint32_t lock_wait_ms) {
    std::vector<CVoiceEffect> added;
    // With no voice rows the named mutex is not opened at all.
    if (found.empty())
        return added;
    lumo_named_mutex guard;
    // When the mutex cannot be opened or locked within lock_wait_ms, none of `found` reaches
    // voices_. They therefore count as new again on the next merge.
    if (!lumo_open_ok(guard.open_or_create(kVoiceListMutex, false)) ||
        !owned(guard.lock(lock_wait_ms))) {
        lumo_trace("voice effects: %s busy, next time\n", kVoiceListMutex);
        return added;
    }
    for (const CVoiceEffect& voice : found) {
        const bool listed =
            std::any_of(voices_.begin(), voices_.end(), [&](const CVoiceEffect& item) {
                return item.name == voice.name && item.path == voice.path;
            });
        if (!listed) {
            voices_.push_back(voice);
            added.push_back(voice);
        }
    }
    // Unlocked only on the path that locked it.
    guard.unlock();
    return added;
}
