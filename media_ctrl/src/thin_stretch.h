// The "thin" effect: the picture is stretched vertically by a number of rows and cropped back
// to its middle, which narrows faces.
#pragma once

#include <mutex>
#include <vector>

class thin_stretch {
public:
    // Largest stretch in rows: the picture height (the face then looks half as wide).
    static bool valid_amount(int amount_rows, int height) {
        return amount_rows >= 0 && amount_rows <= height;
    }

    thin_stretch(int width, int height, int amount_rows);
    // Changes the stretch; the work buffer is reallocated only when the amount differs.
    void set_amount(int amount_rows);
    int amount() const;
    // Stretches the width x height B,G,R picture to width x (height + amount) and copies back
    // the height rows that start amount/2 rows down. Camera processing thread.
    void apply(unsigned char* picture);

private:
    mutable std::mutex lock_;
    int width_;
    int height_;
    int amount_rows_;
    std::vector<unsigned char> stretched_;
};
