/*
 * Stretches pictures vertically by a settable number of rows and crops them back to the middle.
 * One mutex guards both the amount and its work buffer, so set_amount cannot resize the buffer
 * during apply.
 */
#include "thin_stretch.h"

#include <cstring>

#include "lumoVideo.h"

thin_stretch::thin_stretch(int width, int height, int amount_rows)
    : width_(width), height_(height), amount_rows_(-1) {
    set_amount(amount_rows);
}

void thin_stretch::set_amount(int amount_rows) {
    std::lock_guard<std::mutex> guard(lock_);
    if (amount_rows == amount_rows_)
        return;
    amount_rows_ = amount_rows;
    stretched_.assign(static_cast<size_t>(width_) * (height_ + amount_rows_) * 3, 0);
}

int thin_stretch::amount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return amount_rows_;
}

void thin_stretch::apply(unsigned char* picture) {
    std::lock_guard<std::mutex> guard(lock_);
    if (amount_rows_ == 0)
        return;
    const int stretched_height = height_ + amount_rows_;
    if (PicScale_bgr242bgr24(picture, stretched_.data(), width_, height_, width_,
                             stretched_height) != 0)
        return;
    const size_t row_bytes = static_cast<size_t>(width_) * 3;
    // Example: height 144 with amount 20 scales to 164 rows, and rows 10..153 are copied back.
    std::memcpy(picture, stretched_.data() + (amount_rows_ / 2) * row_bytes, row_bytes * height_);
}
