/*
 * Forwards every AGCModule call to the one CRad_agc_ans it owns, which is built once from the
 * constructor's four arguments unchanged.
 */
#include "agc_module.h"

#include "rad_agc_ans.h"

namespace MFX::Audio {

AGCModule::AGCModule(int rate_hz, int interval_ms, bool suppression_enabled,
                     bool gain_control_enabled)
    : agc_ans_(std::make_unique<CRad_agc_ans>(rate_hz, interval_ms, suppression_enabled,
                                              gain_control_enabled)) {}

// Defaulted here, where rad_agc_ans.h makes CRad_agc_ans a complete type, so the unique_ptr can
// destroy it.
AGCModule::~AGCModule() = default;

void AGCModule::set_level(int level) {
    agc_ans_->set_level(level);
}

bool AGCModule::process(const int16_t* input, int count, int16_t* output) {
    return agc_ans_->process(input, count, output);
}

int AGCModule::frame_samples() const {
    return agc_ans_->frame_samples();
}

}  // namespace MFX::Audio
