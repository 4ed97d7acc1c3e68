// The process-wide copy of the encoder's header blocks, for callers that need them before any
// sender exists.
#pragma once

// On the first successful call builds a header-probe encoder at the local bit rate, 176 x 144,
// the file's frame rate and GOP and the given level, and keeps copies of its sequence and
// picture parameter sets for the life of the process. Returns 0 with pointers to the copies, or
// -1 with "get video param err" or "new H264Encoder(600000) err". Any thread.
int cached_x264_headers(int level, void** sps, int* sps_len, void** pps, int* pps_len);
