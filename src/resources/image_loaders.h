// The texture manager's image loaders, one per file extension.
#pragma once

#include <string>
#include <vector>

// Each decodes the named file into blue-green-red bytes, resizing pixels to width x height x 3.
// Throws CUserException with the decoder's message.
void LoadPngImage(const std::string& name, std::vector<unsigned char>& pixels, int& width, int& height);
void LoadJpegImage(const std::string& name, std::vector<unsigned char>& pixels, int& width, int& height);

using ImageLoader = void (*)(const std::string& name, std::vector<unsigned char>& pixels, int& width, int& height);
// The loader for a file name's extension (".png", ".jpg", ".jpeg", any case), or null.
ImageLoader FindImageLoader(const std::string& name);
