/*
 * Checks the plugin toolbars, logo and patch-notes view by reading their public members, child
 * bounds and child order, and by painting them into software images whose pixels are inspected and
 * saved as PNGs. Menus are built directly and flattened into plain item records, so their texts,
 * ticks and actions can be checked or run without showing a popup. Hooks such as openLinkFn,
 * tooltipSwitchFn and launchFileDialogFn are replaced with lambdas that record calls, so no
 * browser or file dialog opens. Tests that need a real window or editor zoom call
 * ZENTARA_REQUIRE_DISPLAY and pump messages until the asynchronous state settles.
 */
#include "RenderingTestSupport.h"

#include "ImageTestHelpers.h"

#include <BinaryData.h>

using namespace zentara::test;
using namespace zentara::test::rendering;

namespace
{
// The reference colour for the pixel checks through coloursMatch.
const juce::Colour white (0xffffffff);

/** A toolbar on a bare processor and its own settings object. */
struct ToolbarOnBareProcessor
{
    // Members are initialised in declaration order, so processor and settings already exist when
    // the toolbar's initialiser receives references to them; the order of the three fields below
    // must stay as it is.
    explicit ToolbarOnBareProcessor (bool customGraphics, const juce::String& notes = {})
        : toolbar (processor.parameters, settings, "Zentara", notes, customGraphics)
    {
    }

    TestProcessor processor;
    qrn::QRNApplicationProperties settings { "Zentara" };
    qrn::PluginMainToolbar toolbar;
};

// Paints a component and all of its children into a transparent software image, so the pixels can
// be read on the CPU whatever renderer the component would otherwise use.
juce::Image snapshot (juce::Component& c)
{
    // The true argument clears the image, so anything the component leaves unpainted reads back
    // with alpha 0.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

void savePicture (const juce::Image& image, const juce::String& name)
{
    // Pictures go under the build folder for inspection by eye; no test reads them back.
    auto file = buildFolder().getChildFile ("test-pictures").getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted first to
    // keep each run's PNG a single image.
    file.deleteFile();
    // On the editor's background, so that white drawing shows.
    juce::Image onBackground (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (onBackground);
        g.fillAll (juce::Colour (0xff262626));
        g.drawImageAt (image, 0, 0);
    }
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (onBackground, out);
}

// A copy of one popup-menu item's state, kept apart from the menu so tests can compare and call it
// afterwards.
struct MenuItemInfo
{
    juce::String text;
    bool enabled, ticked, header;
    // The item's callback; calling it runs the same code a click on that entry would run.
    std::function<void()> action;
};

// Flattens the top level of a menu in order; the iterator is not told to search recursively, so
// submenu contents are not included.
std::vector<MenuItemInfo> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemInfo> items;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
    {
        auto& i = it.getItem();
        items.push_back ({ i.text, i.isEnabled, i.isTicked, i.isSectionHeader, i.action });
    }
    return items;
}

//==============================================================================
TEST (ToolbarLayout, TheExtensionIsTheTrimmedLowerCaseNameWithoutSpacesAndPatch)
{
    TestProcessor processor;
    qrn::QRNApplicationProperties settings ("Zentara");

    // Example: "  My Great EQ " is trimmed, lower-cased and stripped of spaces to "mygreateq",
    // then "patch" is appended; the scan pattern prefixes "*xml,*" to that extension.
    for (auto [name, extension] : { std::pair { "Zentara", "zentarapatch" },
                                    std::pair { "  My Great EQ ", "mygreateqpatch" } })
    {
        qrn::TopToolbar toolbar (processor.parameters, settings, name, {}, false);
        EXPECT_EQ (toolbar.presetExtension, extension);
        EXPECT_EQ (toolbar.getScanPattern(), juce::String ("*xml,*") + extension);
    }
}

TEST (ToolbarLayout, TextToolbarSplitsItsWidthInFifthsAndAHalfAndFramesTheName)
{
    TestProcessor processor;
    qrn::QRNApplicationProperties settings ("Zentara");
    qrn::TopToolbar toolbar (processor.parameters, settings, "Zentara", {}, false);
    // At 550 wide the checks expect 150 for the name and 100 for each of the four buttons, which
    // is one and a half shares plus four shares of 100 each.
    toolbar.setBounds (0, 0, 550, 30);

    EXPECT_EQ (toolbar.presetNameLabel.getBounds(), juce::Rectangle<int> (0, 0, 150, 30));
    EXPECT_EQ (toolbar.save.getBounds(), juce::Rectangle<int> (150, 0, 100, 30));
    EXPECT_EQ (toolbar.saveAs.getBounds(), juce::Rectangle<int> (250, 0, 100, 30));
    EXPECT_EQ (toolbar.loadPreset.getBounds(), juce::Rectangle<int> (350, 0, 100, 30));
    EXPECT_EQ (toolbar.settingsMenu.getBounds(), juce::Rectangle<int> (450, 0, 100, 30));
    EXPECT_FLOAT_EQ (toolbar.presetNameLabel.getFont().getHeight(), 13.0f);
    EXPECT_EQ (toolbar.presetNameLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (toolbar.presetNameLabel.getText(), "No Preset");
    // The expected name is "presentName", as written.
    EXPECT_EQ (toolbar.presetNameLabel.getName(), "presentName");

    const auto image = snapshot (toolbar);
    savePicture (image, "toolbar-text");

    // A white one-pixel frame around the name, nothing else of the toolbar's own.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (75, 0), white));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 15), white));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (149, 15), white));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (75, 29), white));
    // The centre of the Save area and a pixel just inside the frame's right edge stay transparent:
    // the text toolbar paints only the frame and the name.
    EXPECT_EQ (image.getPixelAt (300, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (151, 1).getAlpha(), 0);
    EXPECT_GT (inkedPixels (image, { 2, 2, 146, 26 }), 20); // the name
}

TEST (ToolbarLayout, MainToolbarPlacesItsButtonsAndLabelsAndPaintsNoFrameWithCustomGraphics)
{
    ToolbarOnBareProcessor rig (true);
    auto& t = rig.toolbar;
    // At 1000 wide the expected layout is 300 for the name and 4 × 175 = 700 for the four buttons.
    t.setBounds (0, 0, 1000, 40);

    EXPECT_EQ (t.presetNameLabel.getBounds(), juce::Rectangle<int> (0, 0, 300, 40));
    // The preset button sits under the name label with the same bounds.
    EXPECT_EQ (t.presetButton.getBounds(), t.presetNameLabel.getBounds());
    EXPECT_EQ (t.saveButton.getBounds(), juce::Rectangle<int> (300, 0, 175, 40));
    EXPECT_EQ (t.saveAsButton.getBounds(), juce::Rectangle<int> (475, 0, 175, 40));
    EXPECT_EQ (t.loadButton.getBounds(), juce::Rectangle<int> (650, 0, 175, 40));
    EXPECT_EQ (t.settingsButton.getBounds(), juce::Rectangle<int> (825, 0, 175, 40));

    const char* texts[] = { "Save", "Save As", "Load", "Settings" };
    juce::Button* buttons[] = { &t.saveButton, &t.saveAsButton, &t.loadButton, &t.settingsButton };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (t.buttonLabels[i]->getText(), texts[i]);
        EXPECT_EQ (t.buttonLabels[i]->getBounds(), buttons[i]->getBounds());
        bool self = true, children = true;
        // Each label must let clicks through to itself, so that a click on the label reaches the
        // button with the same bounds underneath.
        t.buttonLabels[i]->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
    }

    EXPECT_EQ (t.zoomButton.getTooltip(), "Zoom");
    EXPECT_FALSE (t.zoomButton.getClickingTogglesState());

    // Back to front: placeholders, image buttons, labels, the preset name last.
    EXPECT_EQ (t.getChildren().getLast(), &t.presetNameLabel);
    // Children earlier in the list are painted first and sit behind later ones.
    EXPECT_LT (t.getIndexOfChildComponent (&t.save), t.getIndexOfChildComponent (&t.zoomButton));
    EXPECT_LT (t.getIndexOfChildComponent (&t.settingsButton), t.getIndexOfChildComponent (t.buttonLabels[0]));

    // A click on the name lands on the preset button under it.
    t.setVisible (true);
    // getComponentAt skips invisible components, so the toolbar is made visible first. At (50, 20)
    // the label lets the click through to the preset button; at (320, 20) the Save button is hit,
    // not its label.
    EXPECT_EQ (t.getComponentAt (50, 20), &t.presetButton);
    EXPECT_EQ (t.getComponentAt (320, 20), &t.saveButton);

    const auto image = snapshot (t);
    savePicture (image, "toolbar-custom");
    // With custom graphics the toolbar paints no frame: the name's top row and its right-hand
    // column stay fully transparent.
    EXPECT_EQ (maxAlpha (image, { 0, 0, 300, 1 }), 0);     // no frame along the name's top edge
    EXPECT_EQ (maxAlpha (image, { 299, 0, 1, 40 }), 0);
    EXPECT_GT (inkedPixels (image, { 300, 0, 175, 40 }), 10); // the "Save" label
}

TEST (ToolbarLayout, WithoutABoundTreeANameOnlyChangesTheLabel)
{
    ToolbarOnBareProcessor rig (true);
    const auto file = makeTemporaryFolder ("unbound").getChildFile ("x.zentarapatch");
    file.replaceWithText ("x");

    // No value tree has been bound yet, so only the label changes and currentPresetFile keeps its
    // default, empty File.
    rig.toolbar.setPresetNameAndFile ("Name", file);
    EXPECT_EQ (rig.toolbar.presetNameLabel.getText(), "Name");
    EXPECT_EQ (rig.toolbar.currentPresetFile, juce::File());
}

TEST (ToolbarLayout, BindingKeepsExistingValuesAndIgnoresEmptyNamesAndMissingFiles)
{
    ToolbarOnBareProcessor rig (true);
    const auto folder = makeTemporaryFolder ("binding");
    const auto file = folder.getChildFile ("kept.zentarapatch");
    file.replaceWithText ("x");

    juce::ValueTree fresh ("PluginState");
    // Binding an empty tree fills in the defaults: "No Preset" as the name and a file-location
    // property.
    rig.toolbar.setPresetNameAndFileTree (fresh);
    EXPECT_EQ (fresh.getProperty ("CurrentPresetName").toString(), "No Preset");
    EXPECT_TRUE (fresh.hasProperty ("CurrentPresetFileLocation"));

    juce::ValueTree stored ("PluginState");
    stored.setProperty ("CurrentPresetName", "Kept", nullptr);
    stored.setProperty ("CurrentPresetFileLocation", file.getFullPathName(), nullptr);
    // Binding a tree that already holds a name and an existing file makes the toolbar take both
    // over.
    rig.toolbar.setPresetNameAndFileTree (stored);
    EXPECT_EQ (rig.toolbar.presetNameLabel.getText(), "Kept");
    EXPECT_EQ (rig.toolbar.currentPresetFile, file);

    // After binding, the toolbar follows changes to the tree. A deleted file, a folder, a relative
    // path and an empty string each leave the last valid file in place.
    for (auto path : { folder.getChildFile ("deleted.zentarapatch").getFullPathName(), folder.getFullPathName(),
                       juce::String ("relative/path.zentarapatch"), juce::String() })
    {
        stored.setProperty ("CurrentPresetFileLocation", path, nullptr);
        EXPECT_EQ (rig.toolbar.currentPresetFile, file) << path;
    }

    // An empty name in the tree leaves the label as it was.
    stored.setProperty ("CurrentPresetName", "", nullptr);
    EXPECT_EQ (rig.toolbar.presetNameLabel.getText(), "Kept");
}

//==============================================================================
TEST (ToolbarZoom, EntriesAndTheTickFollowTheEditorsZoom)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarOnBareProcessor rig (true);
    TestEditor editor (rig.processor, 1, 0.75f);
    rig.toolbar.editor = &editor;
    rig.toolbar.windowContext = &editor.windowContext;
    // With offset -25, menu entry E stands for zoom factor (E - 25) / 100, so 100% means 0.75. The
    // pump waits until the editor reports that factor before the menu is read.
    rig.toolbar.zoomOffset = -25;
    ASSERT_TRUE (pumpUntil ([&] { return juce::approximatelyEqual (editor.getZoomFactor(), 0.75f); }, 10000));

    auto items = itemsOf (rig.toolbar.buildZoomMenu());
    ASSERT_EQ (items.size(), 19u);
    juce::StringArray texts;
    for (auto& i : items)
    {
        texts.add (i.text);
        EXPECT_TRUE (i.enabled);
    }
    // Nineteen entries: 50% to 100% in steps of 5 (eleven), then 110% to 180% in steps of 10
    // (eight).
    EXPECT_EQ (texts.joinIntoString (" "), "50% 55% 60% 65% 70% 75% 80% 85% 90% 95% 100% 110% 120% 130% 140% 150% 160% 170% 180%");

    auto ticked = [&]
    {
        juce::StringArray t;
        for (auto& i : itemsOf (rig.toolbar.buildZoomMenu()))
            if (i.ticked)
                t.add (i.text);
        return t;
    };
    EXPECT_EQ (ticked(), juce::StringArray ({ "100%" }));

    // A zoom set by something other than the menu ticks nothing.
    editor.setZoomFactor (0.8123f);
    EXPECT_TRUE (ticked().isEmpty());

    // The default offset of 25: 100% means 1.25.
    editor.setZoomFactor (1.25f);
    // With offset 25, 100% means (100 + 25) / 100 = 1.25, which matches the zoom just set.
    rig.toolbar.zoomOffset = 25;
    EXPECT_EQ (ticked(), juce::StringArray ({ "100%" }));
}

TEST (ToolbarZoom, AChoiceIsStoredAndReachesEveryOpenEditor)
{
    ZENTARA_REQUIRE_DISPLAY();
    ToolbarOnBareProcessor rig (true);
    TestProcessor otherProcessor;
    TestEditor editor (rig.processor, 1, 0.75f);
    TestEditor other (otherProcessor, 1, 0.75f);
    rig.toolbar.editor = &editor;
    rig.toolbar.windowContext = &editor.windowContext;
    rig.toolbar.zoomOffset = -25;
    ASSERT_TRUE (pumpUntil ([&] { return juce::approximatelyEqual (editor.getZoomFactor(), 0.75f)
                                         && juce::approximatelyEqual (other.getZoomFactor(), 0.75f); }, 10000));

    // Each pair is a menu entry and the factor it gives with offset -25: 50 gives 0.25, 180 gives
    // 1.55, and 100 gives 0.75. The last pair returns both editors to their starting zoom.
    for (auto [entry, factor] : { std::pair { 50.0f, 0.25f }, std::pair { 180.0f, 1.55f }, std::pair { 100.0f, 0.75f } })
    {
        rig.toolbar.chooseZoom (entry);
        EXPECT_FLOAT_EQ (editor.getZoomFactor(), factor);
        EXPECT_FLOAT_EQ (other.getZoomFactor(), factor);
        // The stored value is the menu entry in percent, not the factor.
        EXPECT_FLOAT_EQ (qrn::PluginMainToolbar::getStoredZoomEntry (rig.settings), entry);

        // A fresh properties object reads the SCALE value back from the settings file, which shows
        // the choice was saved and not only held in memory.
        qrn::QRNApplicationProperties reader ("Zentara"); // another instance reads the file
        EXPECT_EQ (reader.getUserSettings()->getDoubleValue ("SCALE"), (double) entry);
    }
}

TEST (ToolbarZoom, AStoredScaleOutsideTheMenuOrNotANumberMeans100)
{
    qrn::QRNApplicationProperties settings ("Zentara");
    // Each stored text and the entry it should read back as. Only whole numbers within 50 to 180
    // are kept; an empty string, partly numeric text, "nan", values out of range and 1e308 all
    // fall back to 100.
    const struct
    {
        const char* stored;
        float expected;
    } cases[] = {
        { "", 100.0f }, { "50", 50.0f }, { "180.0", 180.0f }, { "49.9", 100.0f }, { "180.5", 100.0f },
        { "-100", 100.0f }, { "abc", 100.0f }, { "12abc", 100.0f }, { "nan", 100.0f }, { "1e308", 100.0f }, { "75", 75.0f },
    };

    for (auto& c : cases)
    {
        qrn::QRNApplicationProperties::writeSharedValue (settings, "SCALE", c.stored);
        EXPECT_FLOAT_EQ (qrn::PluginMainToolbar::getStoredZoomEntry (settings), c.expected) << c.stored;
    }

    // Removing the key entirely also gives 100.
    settings.getUserSettings()->removeValue ("SCALE");
    settings.getUserSettings()->save();
    EXPECT_FLOAT_EQ (qrn::PluginMainToolbar::getStoredZoomEntry (settings), 100.0f);
}

//==============================================================================
TEST (ToolbarSettingsMenu, DefaultItemsWithAndWithoutTheTooltipSwitch)
{
    ToolbarOnBareProcessor rig (true);
    auto& menu = rig.toolbar.settingsMenu;

    std::vector<juce::URL> opened;
    // The hook records URLs instead of opening a browser, so the link items can be run in a test.
    menu.openLinkFn = [&] (const juce::URL& url) { opened.push_back (url); };

    auto texts = [] (const std::vector<MenuItemInfo>& items)
    {
        juce::StringArray t;
        for (auto& i : items)
            t.add (i.text);
        return t;
    };

    auto items = itemsOf (menu.buildSettingsMenu());
    EXPECT_EQ (texts (items), juce::StringArray ({ "GENERAL", "quarnel.example", "Community Chat", "Support Docs",
                                                   "USER PREFERENCES", "Set Presets Folder Path" }));
    // Entries 0 and 4 are section headers; 1 to 3 are links and 5 sets the presets folder.
    EXPECT_TRUE (items[0].header);
    EXPECT_TRUE (items[4].header);

    for (int i : { 1, 2, 3 })
        items[(size_t) i].action();
    ASSERT_EQ (opened.size(), 3u);
    for (auto& url : opened)
        EXPECT_TRUE (url.getDomain().endsWith ("quarnel.example")) << url.toString (false);

    std::vector<bool> switched;
    // The Tooltips item appears only once a switch hook is set, which is why the count goes from
    // six to seven.
    menu.tooltipSwitchFn = [&] (bool on) { switched.push_back (on); };

    items = itemsOf (menu.buildSettingsMenu());
    ASSERT_EQ (items.size(), 7u);
    EXPECT_EQ (items[6].text, "Tooltips");
    EXPECT_TRUE (items[6].ticked);
    // Each run of the item flips the tick and passes the new state to the hook: first false, then
    // true.
    items[6].action();
    EXPECT_FALSE (itemsOf (menu.buildSettingsMenu())[6].ticked);
    itemsOf (menu.buildSettingsMenu())[6].action();
    EXPECT_EQ (switched, (std::vector<bool> { false, true }));

    // Hooks of an owner: extra items at the end, or a menu of its own.
    menu.addMenuItemsFn = [] (juce::PopupMenu& m) { m.addItem ("Extra", nullptr); };
    EXPECT_EQ (itemsOf (menu.buildSettingsMenu()).back().text, "Extra");
    menu.buildMenuFn = [] (juce::PopupMenu& m) { m.addItem ("Only", nullptr); };
    EXPECT_EQ (texts (itemsOf (menu.buildSettingsMenu())), juce::StringArray ({ "Only" }));
}

TEST (ToolbarSettingsMenu, ChoosingAFolderStoresItAndCancellingKeepsTheOldOne)
{
    ToolbarOnBareProcessor rig (true);
    auto& menu = rig.toolbar.settingsMenu;
    std::function<void (const juce::File&)> answer;
    juce::String title;
    // The stub records the dialog title and keeps the result callback, so the test can answer with
    // a folder or with an empty file later, as the user would.
    menu.launchFileDialogFn = [&] (juce::FileChooser&, const juce::String& dialogTitle, const juce::File&, int flags, std::function<void (const juce::File&)> onResult)
    {
        title = dialogTitle;
        EXPECT_NE (flags & juce::FileBrowserComponent::canSelectDirectories, 0);
        answer = std::move (onResult);
    };

    const auto chosen = makeTemporaryFolder ("chosen-folder");
    menu.chooseFolder();
    EXPECT_EQ (title, "Select Presets File Path");
    // Answering with a folder stores it both on the toolbar and in the shared DefPresetFP setting.
    answer (chosen);
    EXPECT_EQ (rig.toolbar.presetFolder, chosen.getFullPathName());
    EXPECT_EQ (qrn::QRNApplicationProperties::readSharedValue (rig.settings, "DefPresetFP"), chosen.getFullPathName());

    menu.chooseFolder();
    // An empty file stands for a cancelled dialog and keeps the previous folder.
    answer ({});
    EXPECT_EQ (rig.toolbar.presetFolder, chosen.getFullPathName());

    // A later toolbar starts from it.
    ToolbarOnBareProcessor later (true);
    EXPECT_EQ (later.toolbar.presetFolder, chosen.getFullPathName());
}

//==============================================================================
TEST (ToolbarLogo, VersionTextStandsUprightRightOfTheImage)
{
    qrn::LogoComponent logo;
    // A new logo has empty imageBounds and a fixed default version text.
    EXPECT_EQ (logo.imageBounds, juce::Rectangle<int>());
    EXPECT_EQ (logo.versionText, "2.0.30");

    juce::Image picture (juce::Image::ARGB, 240, 41, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    // The image is assigned after the bounds are set, so it keeps its own 240 × 41 size until the
    // next resize.
    logo.logoImage = picture;
    logo.setBounds (80, 0, 405, 70);
    logo.imageBounds = { 45, 15, 250, 45 };
    logo.fontHeight = 14.0f;
    logo.textOffsetY = 4;

    const auto image = snapshot (logo);
    savePicture (image, "logo");

    // The image at its own size (set after the bounds: not rescaled).
    EXPECT_EQ (logo.logoImage.getWidth(), 240);
    EXPECT_EQ (inkBounds (image, { 0, 0, 290, 70 }), juce::Rectangle<int> (45, 15, 240, 41));

    // The text: white, its box starting at (297, 19), taller than wide (it reads upwards).
    const auto text = inkBounds (image, { 290, 0, 115, 70 });
    EXPECT_NEAR (text.getX(), 297, 1);
    EXPECT_NEAR (text.getY(), 19, 1);
    EXPECT_GT (text.getHeight(), text.getWidth());
    EXPECT_TRUE (coloursMatch (strongestNear (image, text.getCentre().toFloat()), white, 60));

    // Sizes change the image only once imageBounds holds a size, and again on each resize.
    logo.setSize (400, 70);
    // A resize scales the image to imageBounds' size, 250 × 45.
    EXPECT_EQ (logo.logoImage.getWidth(), 250);
    EXPECT_EQ (logo.logoImage.getHeight(), 45);

    // The product's own logo with the product's values.
    {
        int size = 0;
        // This block runs only when the logo resource is built into the binary data.
        if (const auto* data = BinaryData::getNamedResource ("QRN_Zentara_Logo_png", size))
        {
            qrn::LogoComponent product;
            product.logoImage = juce::ImageCache::getFromMemory (data, size);
            product.setBounds (80, 0, 405, 70);
            product.imageBounds = { 45, 15, 250, 45 };
            product.fontHeight = 14.0f;
            product.textOffsetY = 4;
            const auto productImage = snapshot (product);
            savePicture (productImage, "logo-product");
            // The product's picture may have transparent margins, so its ink only has to lie
            // within the image area.
            EXPECT_TRUE (juce::Rectangle<int> (45, 15, 240, 41).contains (inkBounds (productImage, { 0, 0, 290, 70 })));
            EXPECT_NEAR (inkBounds (productImage, { 290, 0, 115, 70 }).getX(), 297, 1);
        }
    }

    // imageBounds stays empty, so setSize leaves the 240-pixel image unscaled. With no version
    // text, the only ink is the image at the top left.
    qrn::LogoComponent empty;
    empty.logoImage = picture;
    empty.versionText = {};
    empty.setSize (300, 60);
    EXPECT_EQ (empty.logoImage.getWidth(), 240);
    const auto emptyImage = snapshot (empty);
    EXPECT_EQ (inkBounds (emptyImage, emptyImage.getBounds()), juce::Rectangle<int> (0, 0, 240, 41));
}

//==============================================================================
TEST (ToolbarPatchNotes, LayoutOfTheViewAndAnEmptyText)
{
    // With empty text the view creates no children and paints nothing.
    qrn::PatchNotes empty ({});
    EXPECT_EQ (empty.getNumChildComponents(), 0);
    empty.setSize (400, 300);
    EXPECT_EQ (maxAlpha (snapshot (empty), { 0, 0, 400, 300 }), 0);

    qrn::PatchNotes notes ("Version 2.0.3\n- fixes");
    notes.setSize (400, 300);
    // At 400 × 300 the checks expect a 25-pixel strip above the text and a 40 × 25 Ok button along
    // the bottom.
    EXPECT_EQ (notes.textEditor.getBounds(), juce::Rectangle<int> (0, 25, 400, 245));
    EXPECT_EQ (notes.okButton.getBounds(), juce::Rectangle<int> (184, 270, 40, 25));
    EXPECT_EQ (notes.textEditor.getText(), "Version 2.0.3\n- fixes");
    EXPECT_TRUE (notes.textEditor.isReadOnly());
    EXPECT_EQ (notes.okButton.getButtonText(), "Ok");

    const auto image = snapshot (notes);
    savePicture (image, "patch-notes");
    // The strip above the text is filled with a dark colour; the tolerance of 4 allows for
    // rounding.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (200, 10), juce::Colour (0xff1a1a1a), 4));
    EXPECT_GT (inkedPixels (image, { 184, 270, 40, 25 }), 0); // the button

    // The logo is checked only when its image could be loaded.
    if (notes.logo.isValid())
    {
        EXPECT_GT (inkedPixels (image, { 2, 1, 66, 21 }), 0);
    }

    notes.setSize (400, 20);
    // When the view is too short for the strip and the button, the text editor's height goes to 0
    // instead of below.
    EXPECT_EQ (notes.textEditor.getHeight(), 0);
}

TEST (ToolbarPatchNotes, ShownOverTheEditorOnlyAndClosedByOk)
{
    ZENTARA_REQUIRE_DISPLAY();
    auto& modal = *juce::ModalComponentManager::getInstance();

    // No editor among the parents: nothing is left behind.
    {
        // The toolbar has no editor among its parents, so the patch-notes action must not leave a
        // modal component behind.
        ToolbarOnBareProcessor rig (true, "notes");
        ASSERT_TRUE (rig.toolbar.settingsMenu.patchNotesFn != nullptr);
        rig.toolbar.settingsMenu.patchNotesFn();
        EXPECT_EQ (modal.getNumModalComponents(), 0);
    }

    ToolbarOnBareProcessor rig (true, "Version 2.0.3");
    TestEditor editor (rig.processor, 1, 1.0f);
    editor.content.addAndMakeVisible (rig.toolbar);
    editor.setTopLeftPosition (60, 30);

    // showFor finds the editor above the toolbar and adds the view to it. The view is inset by a
    // sixth on each side and is two thirds the size, so a 600-wide editor gives an x offset of 100
    // and a width of 400.
    auto* view = qrn::PatchNotes::showFor (rig.toolbar, "Version 2.0.3");
    ASSERT_NE (view, nullptr);
    // The SafePointer becomes null once the view is deleted, which is how the wait below tells
    // that Ok closed it.
    juce::Component::SafePointer<juce::Component> safeView (view);
    EXPECT_EQ (view->getParentComponent(), &editor);
    const auto b = editor.getBounds();
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (b.getX() + b.getWidth() / 6, b.getY() + b.getHeight() / 6,
                                                        (int) (b.getWidth() / 1.5), (int) (b.getHeight() / 1.5)));
    EXPECT_TRUE (view->isCurrentlyModal());

    static_cast<qrn::PatchNotes*> (view)->okButton.triggerClick();
    // The view is closed asynchronously after the click, so messages are pumped until it is gone.
    EXPECT_TRUE (pumpUntil ([&] { return safeView == nullptr; }, 10000));

    // Detaches the toolbar, which the rig owns, from the editor's content before either goes out
    // of scope.
    editor.content.removeChildComponent (&rig.toolbar);
}

TEST (ToolbarPatchNotes, TheProductsToolbarHasNoPatchNotesAction)
{
    ToolbarOnBareProcessor rig (true);
    // With no notes text the settings menu gets no patch-notes action, unlike the rigs above that
    // pass notes.
    EXPECT_FALSE (rig.toolbar.settingsMenu.patchNotesFn);
}
} // namespace
