#include "dct_iv.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>

namespace MFX::Audio {

namespace {

// FFTW's planner keeps global state: plans are made and destroyed one at a time.
std::mutex& planner_mutex() {
    static std::mutex mutex;
    return mutex;
}

void fill_twiddles(std::vector<float>& table, int size, double offset) {
    const int half = size / 2;
    table.resize(2 * half);
    for (int m = 0; m < half; ++m) {
        const double angle = -std::numbers::pi * (m + offset) / size;
        table[2 * m] = static_cast<float>(std::cos(angle));
        table[2 * m + 1] = static_cast<float>(std::sin(angle));
    }
}

}  // namespace

// One N/2-point forward complex FFT with its own aligned buffers.
struct DctIv::Fft {
    explicit Fft(int points) : in(fftwf_alloc_complex(points)), out(fftwf_alloc_complex(points)) {
        std::lock_guard lock(planner_mutex());
        plan = fftwf_plan_dft_1d(points, in, out, FFTW_FORWARD, FFTW_MEASURE);
    }
    ~Fft() {
        std::lock_guard lock(planner_mutex());
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    fftwf_complex* in;
    fftwf_complex* out;
    fftwf_plan plan;
};

DctIv::DctIv(int size) : size_(size), alternated_(size), fft_(std::make_unique<Fft>(size / 2)) {
    fill_twiddles(pre_twiddle_, size, 0.0);
    fill_twiddles(post_twiddle_, size, 0.25);
}

DctIv::~DctIv() = default;

void DctIv::dct(const float* input, float* output) {
    // Even samples form the real parts and odd samples, read backwards, the imaginary parts;
    // then W(p) = post(p) * FFT(pre(m) * v(m))(p) gives Y(2p) = Re W and Y(N - 1 - 2p) = -Im W.
    using Complex = std::complex<float>;
    const int half = size_ / 2;
    for (int m = 0; m < half; ++m) {
        const Complex v(input[2 * m], input[size_ - 1 - 2 * m]);
        const Complex pre(pre_twiddle_[2 * m], pre_twiddle_[2 * m + 1]);
        const Complex t = v * pre;
        fft_->in[m][0] = t.real();
        fft_->in[m][1] = t.imag();
    }
    fftwf_execute(fft_->plan);
    for (int p = 0; p < half; ++p) {
        const Complex z(fft_->out[p][0], fft_->out[p][1]);
        const Complex post(post_twiddle_[2 * p], post_twiddle_[2 * p + 1]);
        const Complex w = z * post;
        output[2 * p] = w.real();
        output[size_ - 1 - 2 * p] = -w.imag();
    }
}

void DctIv::dst(const float* input, float* output) {
    // dst(x)(k) = dct((-1)^n x(n))(N - 1 - k): transform the alternated input, then reverse.
    for (int n = 0; n < size_; ++n) {
        alternated_[n] = (n % 2 == 0) ? input[n] : -input[n];
    }
    dct(alternated_.data(), output);
    for (int k = 0; k < size_ / 2; ++k) {
        std::swap(output[k], output[size_ - 1 - k]);
    }
}

}  // namespace MFX::Audio
