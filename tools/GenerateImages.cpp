// Writes the editor's images into a folder:
//   ZentaraImageTool <output folder> <folder of the DejaVu font files>
// The files are committed under resources/images; a normal build does not run this.

#include "ImageGenerator.h"

#include <iostream>

namespace
{
juce::Typeface::Ptr loadFace (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return nullptr;
    // A file that cannot be read gives a null face, and main reports that before anything is
    // drawn.
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: ZentaraImageTool <output folder> <font folder>\n";
        // Exit code 2 marks a wrong argument count; every failure to read fonts or write a file
        // returns 1.
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // A relative argument is resolved against the working directory, and an absolute one stands as
    // given.
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fonts (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    zentara::images::Faces faces { loadFace (fonts.getChildFile ("DejaVuSans.ttf")),
                                   loadFace (fonts.getChildFile ("DejaVuSans-Bold.ttf")),
                                   loadFace (fonts.getChildFile ("DejaVuSansCondensed-Bold.ttf")) };

    if (faces.regular == nullptr || faces.bold == nullptr || faces.condensedBold == nullptr)
    {
        std::cerr << "cannot read the DejaVu fonts in " << fonts.getFullPathName() << "\n";
        return 1;
    }

    // A folder that already exists counts as success, so the tool can rewrite the images in place.
    if (! output.createDirectory())
    {
        std::cerr << "cannot create " << output.getFullPathName() << "\n";
        return 1;
    }

    // Each spec supplies only a file name here; drawImage picks the painter by that name, so the
    // list and the dispatch must name the same files.
    for (const auto& spec : zentara::images::imageSpecs())
    {
        const auto image = zentara::images::drawImage (spec.fileName, faces);
        const auto file = output.getChildFile (spec.fileName);
        // The old file goes first because the output stream writes at the end of an existing file
        // rather than truncating it.
        file.deleteFile();

        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        // Each written path goes to standard output, one per line, and the tool stops at the first
        // file it cannot write.
        std::cout << file.getFullPathName() << "\n";
    }

    return 0;
}
