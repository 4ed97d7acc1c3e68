// CEffectLists: the downloadable effects the panels offer, kept in step with the updater's
// resource database. Each read adds what is new: backgrounds (type 1) and effect pictures
// (type 4, kind 4) by id, voice effects (type 5) by name and file; nothing is ever removed
// while the program runs. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/res_db.h"

// A voice effect of the grid.
struct CVoiceEffect {
    std::string name;
    std::string path;
};

// What one merge added, for the panels to show.
struct CEffectAdditions {
    std::vector<CResRow> backgrounds;
    std::vector<CResRow> pictures;
    std::vector<CVoiceEffect> voices;
    bool empty() const { return backgrounds.empty() && pictures.empty() && voices.empty(); }
};

class CEffectLists {
public:
    // Kind of special effect that is an effect picture.
    static constexpr int kEffectPictureKind = 4;

    // Adds the rows that are new; returns them. Voice effects are appended under the named
    // mutex "lumo_audio_effect" (a voice effect that cannot take it within lock_wait_ms waits
    // for the next read).
    CEffectAdditions merge(const std::vector<CResRow>& rows, uint32_t lock_wait_ms = 1000);

    const std::vector<CResRow>& backgrounds() const { return backgrounds_; }
    const std::vector<CResRow>& pictures() const { return pictures_; }
    const std::vector<CVoiceEffect>& voices() const { return voices_; }
    // True after the first merge (the stored selections may be restored then).
    bool loaded() const { return loaded_; }

private:
    static bool add_by_id(std::vector<CResRow>& list, const CResRow& row);
    std::vector<CVoiceEffect> merge_voices(const std::vector<CVoiceEffect>& found,
                                           uint32_t lock_wait_ms);

    std::vector<CResRow> backgrounds_;
    std::vector<CResRow> pictures_;
    std::vector<CVoiceEffect> voices_;
    bool loaded_ = false;
};
