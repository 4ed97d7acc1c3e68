// Background replacement: learns the empty room from one camera picture, cuts the presenter out
// of every later picture and lays him, scaled and moved, over a still picture or a looping video.
//
// Pictures are packed 24-bit pixels in blue, green, red order, rows top-down, width*3 bytes per
// row, at the size given to Initial. Every function returns 0 on success and -1 on bad arguments
// or failure (the reason goes to the debug log); nothing throws.
//
// Threads: the library holds no lock of its own. The caller serialises every call on one handle
// (Capture, the background setters and Release). Capture blocks on the caller's thread while the
// handle's worker threads classify the picture; the chunk callback runs inside Capture on the
// caller's thread.
#pragma once

// Opaque state of one replacement handle.
struct lumo_ar_handle;

// Called when the lent video chunk is used up; context is the pointer given to SetCallBack.
typedef void (*lumo_ar_chunk_callback)(void* context);

// Limits of Initial.
constexpr int LUMO_AR_MAX_WIDTH = 1919;
constexpr int LUMO_AR_MAX_HEIGHT = 1079;
constexpr int LUMO_AR_MAX_THREADS = 16;
// Limit of the scale given to Capture (both signs, inclusive).
constexpr float LUMO_AR_MAX_SCALE = 5.0f;

extern "C" {

// Creates a handle for pictures of width x height (1..1919 x 1..1079) with thread_count (1..16)
// worker threads, which start at the first Capture. Stores it in *handle.
int Initial(lumo_ar_handle** handle, int width, int height, int thread_count);

// Learns the empty room from picture (copied). Returns 1 when the room is well textured (grey
// variance above 1000), else 0; both mean success. Once Capture has run, the per-pixel model keeps
// the first room; a later call only renews the room's edge map.
int SetOrgBack(lumo_ar_handle* handle, const unsigned char* picture);

// Loads the image file at path (any format the image reader knows), scales it to the handle's
// size and makes it the still replacement picture.
int SetRepImage(lumo_ar_handle* handle, const char* path);

// Lends frame_count consecutive pictures as the replacement video chunk; they must stay valid until
// the next SetRepVideo, SetRepImage or Release. Capture shows one picture of the chunk per call.
int SetRepVideo(lumo_ar_handle* handle, const unsigned char* frames, int frame_count);

// Composes one output picture: the presenter's pixels of in, scaled by (1 + scale) for scale > 0
// or 1 / (1 - scale) for scale < 0 about the picture centre and centred on (x, y), over the
// replacement. scale is within -5..5, x within 0..width, y within 0..height. result becomes 1
// when more than two thirds of the picture changed (the whole camera picture is kept), else 0.
// in and out may be the same buffer.
int Capture(lumo_ar_handle* handle, const unsigned char* in, unsigned char* out, int& result,
            float scale, int x, int y);

// Registers the callback that Capture calls when the lent video chunk is used up; it is expected
// to lend the next chunk with SetRepVideo. Without a renewal the chunk plays again.
int SetCallBack(lumo_ar_handle* handle, lumo_ar_chunk_callback func, void* context);

// Stops and joins the worker threads, frees everything and sets *handle to null. A null handle
// address or handle is left alone.
int Release(lumo_ar_handle** handle);

}  // extern "C"
