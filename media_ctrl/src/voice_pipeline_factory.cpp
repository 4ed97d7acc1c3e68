// The voice pipeline is built over the audio engine; until it is part of this library no
// pipeline can be created, and every voice operation is refused as without an open voice.
#include "voice_pipeline.h"

std::unique_ptr<voice_pipeline> create_voice_pipeline() {
    return nullptr;
}
