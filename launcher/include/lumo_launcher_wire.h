// Bytes and files of the web launcher: the cross-domain policy answer, the 20-byte message
// header in network order, and the live time-out from "media_param.conf". Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lumo_msg.h"

// The policy answer with its terminating NUL: 165 bytes.
extern const char LUMO_LAUNCHER_POLICY[];
constexpr size_t LUMO_LAUNCHER_POLICY_BYTES = 165;
// "<policy-file-request/>" with its NUL: the page's policy request.
constexpr size_t LUMO_POLICY_REQUEST_BYTES = 23;
constexpr size_t LUMO_LAUNCHER_HEAD_BYTES = 20;

// Message ids on the launcher's port.
constexpr uint32_t LUMO_LAUNCH_PAGE_REQUEST =
    0;                                          // page: have the assistant running; also the answer
constexpr uint32_t LUMO_LAUNCH_SERVICE_UP = 1;  // the assistant service's live monitor
// Answer status words.
constexpr uint32_t LUMO_LAUNCH_CONNECTED = 1;
constexpr uint32_t LUMO_LAUNCH_TIMED_OUT = 2;

// The five header words from / to network order.
MsgHead lumo_launcher_decode_head(const uint8_t* in);
void lumo_launcher_encode_head(const MsgHead& head, uint8_t* out);

// "live_timeout N" from the text of "media_param.conf" (its tenth line); 0 when absent.
int lumo_live_timeout_from(const std::string& text);
// How many 100 ms checks a page request waits for the assistant: live_timeout x 10, or 200 when
// the file in install_dir is missing or gives 0.
int lumo_launch_wait_checks(const std::string& install_dir);
