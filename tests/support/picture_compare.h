// Comparing a rendered picture with a stored reference under a tolerance that still sees thin lines and text:
// the mean difference per channel over the whole picture, and the share of pixels that are off by more
// than a threshold in any channel.
#pragma once

#include <string>
#include <vector>

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // red, green, blue per pixel, rows from the top
};

bool ReadPngPicture(const std::string& path, RgbPicture& picture);
bool WritePngPicture(const std::string& path, const RgbPicture& picture);

// The mean of each block of pixels; width and height divide the picture's own (320 x 240 to 160 x 120).
RgbPicture Downscaled(const RgbPicture& picture, int width, int height);

struct PictureTolerance {
    double meanPerChannel = 1.5;  // mean absolute difference allowed in each of red, green and blue
    int offBy = 8;                // a pixel is "off" when a channel differs by more than this
    double shareOff = 0.01;       // the share of pixels off must stay below this
};

struct PictureDifference {
    bool sameSize = false;
    double mean[3] = {0.0, 0.0, 0.0};
    double shareOff = 0.0;
    int worst = 0;
    bool Within(const PictureTolerance& tolerance) const;
    std::string Describe() const;
};

PictureDifference ComparePictures(const RgbPicture& actual, const RgbPicture& expected, int offBy);
