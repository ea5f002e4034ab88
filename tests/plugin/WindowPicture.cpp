/*
 * Captures a component's on-screen window as a JUCE image and saves images as PNG files.
 * grabWindow passes the peer's native handle to the X helper and copies the returned row-major
 * pixels into an ARGB image, or returns a null image when there is no peer or the read fails.
 * savePicture takes its folder from ZENTARA_TEST_BUILD_DIR, else two levels above the test
 * executable.
 */
#include "WindowPicture.h"

#include "XWindowGrab.h"

namespace zentara::test
{
juce::Image grabWindow (juce::Component& window)
{
    std::vector<std::uint32_t> pixels;
    const auto w = window.getWidth(), h = window.getHeight();

    if (window.getPeer() == nullptr
        || ! grabWindowPixels ((unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle(), w, h, pixels))
        return {};

    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[(size_t) y * (size_t) w + (size_t) x]));
    return image;
}

juce::File savePicture (const juce::Image& image, const juce::String& name)
{
    const auto fallback = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("ZENTARA_TEST_BUILD_DIR", fallback.getFullPathName()));
    const auto file = folder.getChildFile (name);
    // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted first;
    // otherwise the new PNG would follow the stale bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace zentara::test
