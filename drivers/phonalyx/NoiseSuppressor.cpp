/*
 * Wraps a speexdsp preprocessing state for 80-sample frames at 8000 Hz, created with denoising on
 * and the given suppression limit and destroyed with the object; process cleans one frame in
 * place.
 */
#include "NoiseSuppressor.h"

#include "Endpointer.h"

#include <speex/speex_preprocess.h>
#include <stdexcept>

namespace quillon::phonalyx {

TNoiseSuppressor::TNoiseSuppressor(int suppressionDb)
    : state_(speex_preprocess_state_init(TEndpointer::kFrameSamples, 8000)) {
    // A null state is turned into an exception, so process never runs without one.
    if (state_ == nullptr) {
        throw std::runtime_error("The noise suppressor could not start.");
    }
    int on = 1;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppressionDb);
}

TNoiseSuppressor::~TNoiseSuppressor() {
    speex_preprocess_state_destroy(state_);
}

void TNoiseSuppressor::process(int16_t* frame) {
    speex_preprocess_run(state_, frame);
}

} // namespace quillon::phonalyx
