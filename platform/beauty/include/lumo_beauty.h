// The beauty filter of the camera picture: skin smoothing that keeps edges (eyes, hair,
// outlines) sharp, whitening of skin tones, and a soft "dream" glow.
//
// Pictures are packed 24-bit B,G,R, rows top-down, width*3 bytes per row. One filter object is
// used by one thread at a time (the camera's processing thread); buffers are sized at the first
// picture of a size, so later pictures of that size allocate nothing.
#pragma once

class Lumo19EffectFcBtfctnBase {
public:
    // slot 0: prepares the filter for pictures of width x height and learns the skin colour of
    // this picture (the centre region, where the face usually is). 0 on success; -1 for a null
    // picture or a size below 8 x 8.
    virtual int init(const unsigned char* picture, int width, int height) = 0;
    // slot 1: writes the filtered picture into out (width*height*3 bytes; may not overlap the
    // input). Levels are 0..100 (clamped): white_level brightens skin tones, smooth_level
    // smooths skin while keeping edges, dream_level adds a soft glow (0 or below: none). All
    // levels 0 copy the picture unchanged. mode is kept for callers and must be 2. Calls init
    // first when the size changed. 0 on success; -1 for bad arguments.
    virtual int apply(const unsigned char* picture, int width, int height, int white_level,
                      int smooth_level, int mode, int dream_level, unsigned char* out) = 0;

protected:
    ~Lumo19EffectFcBtfctnBase() = default;
};

// A new filter; null only when memory runs out. Free it with Lumo19EffectFcBtfctn_Delete.
Lumo19EffectFcBtfctnBase* Lumo19EffectFcBtfctn_Create();
// Frees a filter from Lumo19EffectFcBtfctn_Create; null is ignored.
void Lumo19EffectFcBtfctn_Delete(Lumo19EffectFcBtfctnBase* filter);
