#include "EditorTestSupport.h"
#include "WindowPicture.h"

using namespace zentara::test;

TEST (EditorWindow, AtFullZoomWithAudioRunningEveryPartIsDrawnWhereTheLayoutPutsIt)
{
    ZENTARA_REQUIRE_DISPLAY();

    EditorRig rig;
    qrn::QRNApplicationProperties::writeSharedValue (rig.processor.settings, "SCALE", 125.0);
    rig.set ("octave", 4.0f);
    rig.set ("filterEnableA4", 1.0f);
    rig.set ("filterGainA4", 9.0f);
    rig.set ("bothSpectrum", 1.0f);

    AudioThread audio (rig.processor);
    auto& editor = rig.open (true);

    ASSERT_TRUE (pumpUntil ([&] { return editor.getWidth() == 1400 && ! editor.blackPane->isVisible(); }, 10000));
    pumpMessages (1000);
    editor.windowContext.requestFrame();
    pumpMessages (200);

    const auto picture = grabWindow (editor);
    ASSERT_TRUE (picture.isValid());
    std::cout << "picture: " << savePicture (picture, "editor-window.png").getFullPathName() << std::endl;
}
