// Type-IV discrete cosine and sine transforms of size N, computed with one N/2-point complex FFT
// and pre- and post-twiddles. The building block of the lapped filter banks.
#pragma once

#include <memory>
#include <vector>

namespace MFX::Audio {

// Unnormalised: dct(x)(k) = sum_n x(n) cos(pi/N (n + 1/2)(k + 1/2)); dst alike with sine.
// Applying either twice gives N/2 times the input. Plans its FFT in the constructor (serialised
// against other planners); the transforms allocate nothing. One thread at a time per object.
class DctIv {
public:
    // size: even, at least 2.
    explicit DctIv(int size);
    ~DctIv();

    DctIv(const DctIv&) = delete;
    DctIv& operator=(const DctIv&) = delete;

    int size() const { return size_; }

    // input and output hold size() values and must not overlap.
    void dct(const float* input, float* output);
    void dst(const float* input, float* output);

private:
    struct Fft;

    int size_;
    std::vector<float> pre_twiddle_;   // e^(-i pi m / N), interleaved re/im, N/2 values
    std::vector<float> post_twiddle_;  // e^(-i pi (m + 1/4) / N), interleaved re/im
    std::vector<float> alternated_;    // input with odd samples negated, for dst
    std::unique_ptr<Fft> fft_;
};

}  // namespace MFX::Audio
