/*
 * Paints every editor image in software with the framework's Graphics class, from one palette and
 * a light that falls from the top left. Small helpers build paths, gradients, shadows, raised and
 * sunken edges, wells and plates, and each painter combines them into one image or into a vertical
 * film strip whose frames are each clipped to their own square. imageSpecs lists the files to
 * write and drawImage maps a file name to its painter. Only the background and the two logos draw
 * text and need the faces passed in.
 */
#include "ImageGenerator.h"

#include <cmath>

namespace zentara::images
{
namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Point;
using juce::Rectangle;

constexpr float pi = juce::MathConstants<float>::pi;

// One palette for the whole set; light falls from the top left everywhere.
const Colour accentGreen { 0xff46d160 };
const Colour accentGreenDeep { 0xff17892a };
const Colour accentOrange { 0xffff8a2a };
const Colour textLight { 0xffe9edf1 };

//==============================================================================
Image makeImage (int width, int height, bool opaque)
{
    // Opaque images use RGB, which has no alpha, and the rest use ARGB so their corners can stay
    // transparent. The true argument clears the image first, so anything left unpainted is
    // transparent black.
    return Image (opaque ? Image::RGB : Image::ARGB, width, height, true, juce::SoftwareImageType());
}

juce::Font faceFont (const juce::Typeface::Ptr& face, float height)
{
    return juce::Font (face).withHeight (height);
}

/** A point on a circle, angle clockwise from twelve o'clock (the rotary convention). */
Point<float> onCircle (Point<float> centre, float radius, float angle)
{
    // Screen y grows downward, so angle 0 points up and angles grow clockwise: at π/2 the point
    // lies radius to the right of the centre, and at π it lies radius below it.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

Path circlePath (Point<float> centre, float radius)
{
    Path p;
    p.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

Path roundedPath (Rectangle<float> r, float corner)
{
    Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

/** A linear fill from the top left (light) to the bottom right (shade) of an area. */
ColourGradient litGradient (Rectangle<float> r, Colour top, Colour bottom)
{
    // The gradient runs from 30 % in from the left on the top edge to 30 % in from the right on
    // the bottom edge, a steep diagonal. For a 50-wide box at x 0, it goes from (15, top) to (35,
    // bottom).
    return ColourGradient (top, r.getX() + r.getWidth() * 0.3f, r.getY(),
                           bottom, r.getRight() - r.getWidth() * 0.3f, r.getBottom(), false);
}

ColourGradient verticalGradient (Rectangle<float> r, Colour top, Colour bottom)
{
    // Both ends share x 0, so only the y range matters. The rectangle's x and width play no part,
    // which is why callers pass one-pixel-wide boxes for a vertical fade.
    return ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false);
}

void dropShadow (Graphics& g, const Path& shape, Colour colour, int radius, Point<int> offset)
{
    // Only the shadow is drawn here. Callers fill the shape afterwards, so the shape covers the
    // part of the shadow lying under it.
    juce::DropShadow (colour, radius, offset).drawForPath (g, shape);
}

/** A raised edge: bright along the top left, dark along the bottom right. */
void strokeRaisedEdge (Graphics& g, const Path& shape, Rectangle<float> r, float thickness,
                       float lightAlpha = 0.22f, float shadeAlpha = 0.55f)
{
    // The gradient runs corner to corner of r rather than of the stroked path, so the shape's
    // top-left side picks up white and its bottom-right side black. Callers stroke a path reduced
    // by half a pixel, which keeps a one-pixel stroke inside r.
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (lightAlpha), r.getX(), r.getY(),
                                       juce::Colours::black.withAlpha (shadeAlpha), r.getRight(), r.getBottom(), false));
    g.strokePath (shape, juce::PathStrokeType (thickness));
}

/** A sunken edge: dark along the top left, a faint highlight along the bottom right. */
void strokeSunkenEdge (Graphics& g, const Path& shape, Rectangle<float> r, float thickness,
                       float shadeAlpha = 0.75f, float lightAlpha = 0.14f)
{
    // This is the raised edge's gradient with the colours swapped. Its highlight alpha defaults
    // much lower than its shade alpha, so the lower lip stays faint.
    g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (shadeAlpha), r.getX(), r.getY(),
                                       juce::Colours::white.withAlpha (lightAlpha), r.getRight(), r.getBottom(), false));
    g.strokePath (shape, juce::PathStrokeType (thickness));
}

/** A recessed well: a dark fill with an inner shadow along its top and a lit lower lip. */
void drawWell (Graphics& g, Rectangle<float> r, float corner, Colour fill)
{
    auto shape = roundedPath (r, corner);
    // The fill is darker at the top and lighter at the bottom, the reverse of a raised plate, so
    // the floor reads as sunk below the surface.
    g.setGradientFill (verticalGradient (r, fill.darker (0.35f), fill.brighter (0.12f)));
    g.fillPath (shape);

    {
        Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (shape);
        // The inner shadow is cast by a ring. The ring is a rounded rectangle 6 pixels larger than
        // the well, with the well's own outline shifted 2 pixels down cut out of it by even-odd
        // winding. Clipping to the well keeps only the blur that spills inward. Because the hole
        // sits 2 pixels lower, the ring covers the well's top 2 rows, and the shadow is strongest
        // there.
        auto shadow = roundedPath (r.expanded (6.0f), corner + 6.0f);
        shadow.addRoundedRectangle (r.translated (0.0f, 2.0f), corner);
        shadow.setUsingNonZeroWinding (false);
        dropShadow (g, shadow, juce::Colours::black.withAlpha (0.8f), 5, { 0, 0 });
    }

    strokeSunkenEdge (g, roundedPath (r.reduced (0.5f), corner), r, 1.0f, 0.6f, 0.18f);
}

/** A raised plate with a soft shadow under it. */
void drawPlate (Graphics& g, Rectangle<float> r, float corner, Colour top, Colour bottom,
                float shadowAlpha = 0.6f)
{
    auto shape = roundedPath (r, corner);
    // The shadow is offset 2 right and 3 down to match the top-left light, and it comes first so
    // the plate's fill covers it.
    dropShadow (g, shape, juce::Colours::black.withAlpha (shadowAlpha), 8, { 2, 3 });
    g.setGradientFill (verticalGradient (r, top, bottom));
    g.fillPath (shape);
    strokeRaisedEdge (g, roundedPath (r.reduced (0.5f), corner), r, 1.0f);
}

/** Adds a faint, seeded grain to an area so large fills do not look flat. */
void addGrain (Image& image, Rectangle<int> area, int amount, juce::int64 seed)
{
    // A fixed seed gives the same grain on every run, so regenerating the files does not change
    // their pixels.
    juce::Random random (seed);
    // Clamping the area to the image keeps the pixel loops inside the bitmap whatever area is
    // passed.
    area = area.getIntersection (image.getBounds());
    const Image::BitmapData data (image, Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            // d lies in −amount..amount, and the same offset goes to red, green and blue, so the
            // grain changes brightness, not hue, and alpha is kept. With amount 3, a channel of 42
            // becomes anything from 39 to 45, and jlimit holds every channel within 0..255.
            const auto d = random.nextInt (2 * amount + 1) - amount;
            auto channel = [d] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) v + d); };
            data.setPixelColour (x, y, Colour (channel (c.getRed()), channel (c.getGreen()),
                                               channel (c.getBlue()), c.getAlpha()));
        }
    }
}

//==============================================================================
// Background

constexpr const char* noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Draws one meter housing for the 1000-pixel-tall background. The plate starts 4 pixels left of x0
// and is 68 wide, and every vertical position is fixed.
void drawMeterHousing (Graphics& g, int x0)
{
    const auto x = (float) x0;
    drawPlate (g, { x - 4.0f, 6.0f, 68.0f, 988.0f }, 9.0f, Colour (0xff33373d), Colour (0xff1f2226), 0.7f);

    // Level readout window and value box window.
    drawWell (g, { x + 1.0f, 16.0f, 58.0f, 30.0f }, 4.0f, Colour (0xff111316));
    drawWell (g, { x + 1.0f, 952.0f, 58.0f, 30.0f }, 4.0f, Colour (0xff111316));

    // Sockets of the two clip lights.
    for (auto cx : { x + 15.0f, x + 46.0f })
    {
        const Point<float> c { cx, 61.0f };
        g.setColour (Colour (0xff0c0d0f));
        g.fillPath (circlePath (c, 15.5f));
        // The box passed is the socket circle's own bounds (61 − 15.5 = 45.5, width 2 × 15.5), so
        // the edge gradient spans the socket exactly.
        strokeSunkenEdge (g, circlePath (c, 15.5f), { cx - 15.5f, 45.5f, 31.0f, 31.0f }, 1.2f);
    }

    // The two meter slots.
    for (auto mx : { x + 4.0f, x + 37.0f })
        drawWell (g, { mx - 1.0f, 109.0f, 23.0f, 830.0f }, 3.0f, Colour (0xff08090b));

    // Scale between the slots: a long tick every 92 pixels, short ones between.
    for (int i = 0; i <= 36; ++i)
    {
        // i from 0 to 36 gives 37 ticks, 23 pixels apart, from y 110 to 938, inside the slots'
        // span of 109..939. Every fourth tick is long, so long ticks fall at 110, 202, … 938,
        // including both ends.
        const auto y = 110.0f + (float) i * 23.0f;
        const auto isLong = (i % 4) == 0;
        g.setColour (Colour (isLong ? 0xff9aa1aa : 0xff5f656d));
        // Long ticks start at x+27 and are 8 wide, short ones start at x+29 and are 4 wide. Both
        // are centred on x+31, between the first slot's right edge at x+26 and the second slot's
        // left edge at x+36.
        g.fillRect (Rectangle<float> (x + (isLong ? 27.0f : 29.0f), y, isLong ? 8.0f : 4.0f, 1.0f));
    }
}

void drawStripColumn (Graphics& g, int note, const Faces& faces)
{
    const auto natural = isNaturalNote (note);
    // The rectangle comes from the shared layout values for this note index. note must lie in
    // 0..11, since it also indexes noteNames.
    const Rectangle<float> r ((float) stripColumnX[note], (float) stripTop, (float) stripWidth, (float) stripHeight);
    const auto corner = 7.0f;
    const auto shape = roundedPath (r, corner);

    dropShadow (g, shape, juce::Colours::black.withAlpha (0.75f), 9, { 2, 4 });

    if (natural)
        g.setGradientFill (litGradient (r, Colour (0xffe6e8eb), Colour (0xffbfc3c9)));
    else
        g.setGradientFill (litGradient (r, Colour (0xff3a3e45), Colour (0xff1f2226)));
    g.fillPath (shape);

    // A soft sheen across the upper part of the plate.
    {
        Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (shape);
        // The sheen fades from the plate's top edge to nothing 160 pixels lower. It is clipped to
        // the plate, so the rectangle fill does not spill past the rounded corners.
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (natural ? 0.35f : 0.07f), r.getX(), r.getY(),
                                           juce::Colours::white.withAlpha (0.0f), r.getX(), r.getY() + 160.0f, false));
        g.fillRect (r);
    }

    strokeRaisedEdge (g, roundedPath (r.reduced (0.5f), corner), r, 1.0f,
                      natural ? 0.9f : 0.2f, natural ? 0.35f : 0.6f);

    // Seats under the four knobs (52 x 52 at these tops in every strip).
    const auto cx = r.getX() + 45.0f;
    for (auto top : { 70.0f, 171.0f, 327.0f, 433.0f })
    {
        // Each seat's centre lies 26 pixels below its knob's top, half of the 52-pixel knob, and
        // 45 pixels in from the strip's left edge. The 58-pixel seat leaves a 3-pixel ring round
        // the knob.
        const Point<float> c { cx, r.getY() + top + 26.0f };
        const Rectangle<float> seat (c.x - 29.0f, c.y - 29.0f, 58.0f, 58.0f);
        g.setColour (natural ? Colour (0x22000000) : Colour (0x55000000));
        g.fillEllipse (seat);
        strokeSunkenEdge (g, circlePath (c, 28.5f), seat, 1.0f, natural ? 0.35f : 0.7f, natural ? 0.8f : 0.12f);
    }

    // Thin engraved rules that group gain and Q apart from the dynamics below the "D" switch.
    for (auto y : { 250.0f, 300.0f })
    {
        // Each rule is a dark line with a light line one pixel under it, which reads as an
        // engraved groove. Its alphas are swapped in weight between light and dark plates.
        const auto ly = r.getY() + y;
        g.setColour (natural ? Colour (0x40000000) : Colour (0x80000000));
        g.fillRect (Rectangle<float> (r.getX() + 8.0f, ly, 74.0f, 1.0f));
        g.setColour (natural ? Colour (0xb0ffffff) : Colour (0x18ffffff));
        g.fillRect (Rectangle<float> (r.getX() + 8.0f, ly + 1.0f, 74.0f, 1.0f));
    }

    // The note's name under its column.
    const Rectangle<float> tag (r.getX() + 20.0f, r.getBottom() + 14.0f, 50.0f, 26.0f);
    drawWell (g, tag, 5.0f, Colour (0xff16181b));
    g.setColour (natural ? Colour (0xffdfe3e8) : Colour (0xff8d949d));
    g.setFont (faceFont (faces.condensedBold, 17.0f));
    // The tag sits 14 pixels below the column, outside the plate. The text box is shifted one
    // pixel down inside the well, and ellipsis is turned off, so a name never becomes dots.
    g.drawText (noteNames[note], tag.translated (0.0f, 1.0f), juce::Justification::centred, false);
}

Image drawBackground (const Faces& faces)
{
    // The background is the only opaque image. Its 1400 × 1000 size fixes every absolute
    // coordinate used below.
    auto image = makeImage (1400, 1000, true);
    Graphics g (image);
    const Rectangle<float> all (0.0f, 0.0f, 1400.0f, 1000.0f);

    g.setGradientFill (verticalGradient (all, Colour (0xff2a2d32), Colour (0xff17191c)));
    g.fillAll();
    // A second, radial fill adds a faint white glow centred on the top-left corner. It fades out
    // about 1140 pixels away, the distance from (0, 0) to (900, 700).
    g.setGradientFill (ColourGradient (Colour (0x14ffffff), 0.0f, 0.0f, Colour (0x00ffffff), 900.0f, 700.0f, true));
    g.fillAll();
    // Grain goes on before the panels. Most later fills are opaque, so only the bare background
    // keeps it.
    addGrain (image, image.getBounds(), 3, 0x5a17a);

    // Header behind the logo and the toolbar.
    {
        const Rectangle<float> header (78.0f, 0.0f, 1244.0f, 66.0f);
        g.setGradientFill (verticalGradient (header, Colour (0xff31353b), Colour (0xff25282d)));
        g.fillRect (header);
        g.setColour (Colour (0x70000000));
        g.fillRect (Rectangle<float> (78.0f, 66.0f, 1244.0f, 1.0f));
        g.setColour (Colour (0x1cffffff));
        g.fillRect (Rectangle<float> (78.0f, 0.0f, 1244.0f, 1.0f));
    }

    // With each plate starting 4 pixels left of x0 and 68 wide, the housings cover x 5..73 and
    // 1323..1391, outside the 80..1320 span of the display and the bar.
    drawMeterHousing (g, 9);
    drawMeterHousing (g, 1327);

    // Bezel around the spectrum display (the display covers the inside).
    {
        // The display area is 1240 × 245, the size drawGlass paints. It is filled near black, and
        // only the bezel around it shows.
        const Rectangle<float> display (80.0f, 70.0f, 1240.0f, 245.0f);
        const auto bezel = display.expanded (3.0f, 3.0f);
        dropShadow (g, roundedPath (bezel, 6.0f), juce::Colours::black.withAlpha (0.8f), 8, { 0, 3 });
        g.setGradientFill (verticalGradient (bezel, Colour (0xff5a6069), Colour (0xff1b1d21)));
        g.fillPath (roundedPath (bezel, 6.0f));
        g.setColour (Colour (0xff050607));
        g.fillRect (display);
        strokeSunkenEdge (g, roundedPath (display.expanded (0.5f), 1.0f), display, 1.0f);
    }

    // Control bar under the display.
    {
        const Rectangle<float> bar (80.0f, 319.0f, 1240.0f, 43.0f);
        drawPlate (g, bar, 6.0f, Colour (0xff363a41), Colour (0xff25282d), 0.7f);

        // Engraved dividers between the groups of the bar.
        for (auto x : { 362.0f, 648.0f, 1042.0f })
        {
            g.setColour (Colour (0x90000000));
            // Each divider is a dark line with a faint light line one pixel to its right, inset 7
            // pixels from the bar's top and bottom.
            g.fillRect (Rectangle<float> (x, bar.getY() + 7.0f, 1.0f, bar.getHeight() - 14.0f));
            g.setColour (Colour (0x22ffffff));
            g.fillRect (Rectangle<float> (x + 1.0f, bar.getY() + 7.0f, 1.0f, bar.getHeight() - 14.0f));
        }
    }

    // The strips come last, so their shadows fall across everything painted before them.
    for (int note = 0; note < 12; ++note)
        drawStripColumn (g, note, faces);

    return image;
}

//==============================================================================
// Knob film strip: 128 frames of 68 x 68, pointer and arc following the value.

void drawKnobFrame (Graphics& g, Point<float> c, float proportion)
{
    // Proportion 0 gives knobStartAngle, 1 gives knobEndAngle, and values between scale linearly.
    // In the strip, frame k has proportion k / 127.
    const auto angle = knobStartAngle + proportion * (knobEndAngle - knobStartAngle);

    // Track and value arc around the knob.
    Path track;
    // The 30.5 radius plus half the 3.5 stroke reaches 32.25 pixels from the centre, inside the
    // frame's 34-pixel half-width.
    track.addCentredArc (c.x, c.y, 30.5f, 30.5f, 0.0f, knobStartAngle, knobEndAngle, true);
    g.setColour (Colour (0x66000000));
    g.strokePath (track, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (proportion > 0.0f)
    {
        Path arc;
        arc.addCentredArc (c.x, c.y, 30.5f, 30.5f, 0.0f, knobStartAngle, angle, true);
        g.setColour (accentOrange);
        g.strokePath (arc, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Skirt with knurling that turns with the knob.
    const auto skirt = circlePath (c, 25.0f);
    const Rectangle<float> skirtBox (c.x - 25.0f, c.y - 25.0f, 50.0f, 50.0f);
    dropShadow (g, skirt, Colour (0xa0000000), 5, { 1, 3 });
    g.setGradientFill (litGradient (skirtBox, Colour (0xff4a4f56), Colour (0xff121416)));
    g.fillPath (skirt);

    {
        Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (skirt);

        for (int i = 0; i < 40; ++i)
        {
            // The lines are offset by the knob's angle, so they turn with it. Each line's
            // brightness depends on its own absolute angle and peaks at −π/4, up and to the left,
            // so the highlight stays toward the light while the lines move. Alpha runs from 0.04
            // to 0.16.
            const auto a = angle + (float) i * (2.0f * pi / 40.0f);
            const auto shade = 0.5f + 0.5f * std::cos (a + pi * 0.25f);
            g.setColour (juce::Colours::white.withAlpha (0.04f + 0.12f * shade));
            g.drawLine ({ onCircle (c, 20.5f, a), onCircle (c, 25.0f, a) }, 1.0f);
        }
    }

    g.setColour (Colour (0xcc000000));
    g.strokePath (circlePath (c, 24.6f), juce::PathStrokeType (0.8f));

    // Cap, lit from the top left.
    const auto cap = circlePath (c, 19.0f);
    const Rectangle<float> capBox (c.x - 19.0f, c.y - 19.0f, 38.0f, 38.0f);
    dropShadow (g, cap, Colour (0x90000000), 3, { 0, 1 });
    g.setGradientFill (litGradient (capBox, Colour (0xff6f757d), Colour (0xff2a2d31)));
    g.fillPath (cap);
    // A radial highlight, centred 7 left and 9 above the middle with an 18-pixel radius, brightens
    // the cap's top-left side.
    g.setGradientFill (ColourGradient (Colour (0x38ffffff), c.x - 7.0f, c.y - 9.0f,
                                       Colour (0x00ffffff), c.x - 7.0f + 18.0f, c.y - 9.0f, true));
    g.fillPath (cap);
    strokeRaisedEdge (g, circlePath (c, 18.5f), capBox, 1.0f, 0.35f, 0.5f);

    // Pointer: a light bar on the cap and an orange mark on the skirt.
    const auto inner = onCircle (c, 6.0f, angle), outer = onCircle (c, 17.0f, angle);
    g.setColour (Colour (0x80000000));
    g.drawLine ({ inner.translated (0.6f, 0.9f), outer.translated (0.6f, 0.9f) }, 3.2f);
    g.setColour (Colour (0xfff4f6f8));
    Path pointer;
    pointer.startNewSubPath (inner);
    pointer.lineTo (outer);
    g.strokePath (pointer, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // At 22.5 pixels, the mark lies on the knurled band between 20.5 and 25.
    const auto mark = onCircle (c, 22.5f, angle);
    g.setColour (accentOrange);
    g.fillEllipse (mark.x - 1.8f, mark.y - 1.8f, 3.6f, 3.6f);
}

Image drawKnobStrip()
{
    // The strip is 68 × 8704: 128 square frames stacked vertically, the first at the top.
    constexpr int size = 68, frames = 128;
    auto image = makeImage (size, size * frames, false);
    Graphics g (image);

    for (int k = 0; k < frames; ++k)
    {
        Graphics::ScopedSaveState save (g);
        // Each frame is clipped to its own square, so shadows cannot bleed into the neighbouring
        // frames.
        g.reduceClipRegion (0, k * size, size, size);
        // Frame k is centred at (34, 68k + 34). Dividing by frames − 1 makes the last frame reach
        // exactly proportion 1.
        drawKnobFrame (g, { size * 0.5f, (float) (k * size) + size * 0.5f }, (float) k / (float) (frames - 1));
    }

    return image;
}

//==============================================================================
// Buttons and switches

Image drawPushButton (bool on)
{
    auto image = makeImage (75, 75, false);
    Graphics g (image);
    // The rings are layered at radius 34 for the bezel, 30 for the recess, which is darker at the
    // top, and 26.5 for the cap face.
    const Point<float> c { 37.5f, 37.0f };

    const auto bezel = circlePath (c, 34.0f);
    const Rectangle<float> bezelBox (c.x - 34.0f, c.y - 34.0f, 68.0f, 68.0f);
    dropShadow (g, bezel, Colour (0xa0000000), 4, { 0, 2 });
    g.setGradientFill (verticalGradient (bezelBox, Colour (0xff5d636b), Colour (0xff17191c)));
    g.fillPath (bezel);
    g.setColour (Colour (0xdd000000));
    g.strokePath (circlePath (c, 33.6f), juce::PathStrokeType (0.8f));

    // Recessed ring the cap sits in.
    const Rectangle<float> ringBox (c.x - 30.0f, c.y - 30.0f, 60.0f, 60.0f);
    g.setGradientFill (verticalGradient (ringBox, Colour (0xff0e0f11), Colour (0xff3b4046)));
    g.fillPath (circlePath (c, 30.0f));

    const auto face = circlePath (c, 26.5f);
    const Rectangle<float> faceBox (c.x - 26.5f, c.y - 26.5f, 53.0f, 53.0f);

    if (on)
    {
        // Lit: glowing green lens with a bright rim.
        g.setColour (accentGreen.withAlpha (0.45f));
        g.strokePath (circlePath (c, 28.5f), juce::PathStrokeType (3.0f));
        // The radial lens fill is centred 5 left and 7 above the middle, so the lit lens is
        // brightest toward the light.
        g.setGradientFill (ColourGradient (Colour (0xff9cf5a4), c.x - 5.0f, c.y - 7.0f,
                                           accentGreenDeep, c.x - 5.0f + 34.0f, c.y - 7.0f, true));
        g.fillPath (face);
        g.setColour (Colour (0xffb8ffbf));
        g.strokePath (circlePath (c, 26.0f), juce::PathStrokeType (1.5f));
    }
    else
    {
        dropShadow (g, face, Colour (0xc0000000), 3, { 0, 2 });
        g.setGradientFill (litGradient (faceBox, Colour (0xff9aa1a9), Colour (0xff5b6168)));
        g.fillPath (face);
        strokeRaisedEdge (g, circlePath (c, 26.0f), faceBox, 1.2f, 0.5f, 0.45f);
    }

    // Specular highlight on the upper half of the cap.
    Path gloss;
    // The gloss ellipse spans from 23 to 5 pixels above the centre, the upper half of the
    // 26.5-pixel cap.
    gloss.addEllipse (c.x - 17.0f, c.y - 23.0f, 34.0f, 18.0f);
    g.setGradientFill (verticalGradient ({ 0.0f, c.y - 23.0f, 1.0f, 18.0f },
                                         juce::Colours::white.withAlpha (on ? 0.45f : 0.3f),
                                         juce::Colours::white.withAlpha (0.0f)));
    g.fillPath (gloss);
    return image;
}

Image drawPanelSwitch (bool on)
{
    auto image = makeImage (73, 35, false);
    Graphics g (image);
    // The track's corner of 12.5 is half its 25-pixel height, which makes its ends fully round.
    const Rectangle<float> track (3.0f, 5.0f, 67.0f, 25.0f);
    const auto trackShape = roundedPath (track, 12.5f);

    g.setGradientFill (verticalGradient (track, on ? accentGreenDeep.darker (0.3f) : Colour (0xff0b0c0e),
                                         on ? accentGreen : Colour (0xff26292e)));
    g.fillPath (trackShape);

    if (on)
    {
        Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (trackShape);
        // When on, a radial glow centred 20 pixels in from the track's left edge fades out 28
        // pixels away.
        g.setGradientFill (ColourGradient (Colour (0x90c8ffce), track.getX() + 20.0f, track.getCentreY(),
                                           Colour (0x00c8ffce), track.getX() + 48.0f, track.getCentreY(), true));
        g.fillRect (track);
    }

    {
        Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (trackShape);
        // This is the same ring inner shadow as drawWell, with the outer corner 18, about the
        // track's 12.5 plus the 6-pixel expansion.
        auto shadow = roundedPath (track.expanded (6.0f), 18.0f);
        shadow.addRoundedRectangle (track.translated (0.0f, 2.0f), 12.5f);
        shadow.setUsingNonZeroWinding (false);
        dropShadow (g, shadow, Colour (0xd0000000), 4, { 0, 0 });
    }
    strokeSunkenEdge (g, roundedPath (track.reduced (0.5f), 12.0f), track, 1.0f, 0.8f, 0.25f);

    // The thumb slides to the right when on.
    const Point<float> c { on ? 56.0f : 17.0f, 17.0f };
    // The 13-pixel thumb spans x 4..30 when off and 43..69 when on, always inside the track's
    // 3..70.
    const auto thumb = circlePath (c, 13.0f);
    const Rectangle<float> thumbBox (c.x - 13.0f, c.y - 13.0f, 26.0f, 26.0f);
    dropShadow (g, thumb, Colour (0xb0000000), 4, { 1, 2 });
    g.setGradientFill (litGradient (thumbBox, Colour (0xffd5d9de), Colour (0xff6d737b)));
    g.fillPath (thumb);
    strokeRaisedEdge (g, circlePath (c, 12.5f), thumbBox, 1.0f, 0.8f, 0.5f);

    // Grip dimple in the thumb.
    g.setGradientFill (verticalGradient ({ 0.0f, c.y - 5.0f, 1.0f, 10.0f }, Colour (0xff6a7078), Colour (0xffc4c9cf)));
    g.fillEllipse (c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f);
    return image;
}

Image drawTopbarButton (int width, int height, bool hover)
{
    auto image = makeImage (width, height, false);
    Graphics g (image);
    // The bottom margin is 5 against 3 elsewhere, leaving room below for the shadow, which is
    // offset 2 down. At 140 × 55, r is 134 × 47.
    const Rectangle<float> r (3.0f, 3.0f, (float) width - 6.0f, (float) height - 8.0f);
    const auto shape = roundedPath (r, 10.0f);

    dropShadow (g, shape, Colour (0xb0000000), 4, { 1, 2 });

    if (hover)
    {
        // The editor darkens the hover picture by 30 %: it is drawn brighter to stay a glow.
        g.setColour (accentGreen.withAlpha (0.35f));
        g.strokePath (roundedPath (r.expanded (1.5f), 11.5f), juce::PathStrokeType (3.0f));
        g.setGradientFill (verticalGradient (r, Colour (0xff636a74), Colour (0xff3a3f46)));
    }
    else
    {
        g.setGradientFill (verticalGradient (r, Colour (0xff434850), Colour (0xff272a2f)));
    }
    g.fillPath (shape);

    // Glassy upper half.
    {
        Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (shape);
        g.setGradientFill (verticalGradient ({ 0.0f, r.getY(), 1.0f, r.getHeight() * 0.5f },
                                             juce::Colours::white.withAlpha (hover ? 0.2f : 0.12f),
                                             juce::Colours::white.withAlpha (0.02f)));
        g.fillRect (r.withHeight (r.getHeight() * 0.5f));
    }

    g.setColour (hover ? accentGreen : Colour (0xff0d0e10));
    // The outline sits 0.5 and the raised edge 1.5 pixels inside r, with corners 9.5 and 8.5.
    // Shrinking each corner by the same inset keeps the rings concentric.
    g.strokePath (roundedPath (r.reduced (0.5f), 9.5f), juce::PathStrokeType (hover ? 1.6f : 1.0f));
    strokeRaisedEdge (g, roundedPath (r.reduced (1.5f), 8.5f), r, 1.0f, hover ? 0.35f : 0.22f, 0.3f);
    return image;
}

Image drawTopbarRound (bool hover)
{
    auto image = makeImage (45, 45, false);
    Graphics g (image);
    const Point<float> c { 22.5f, 22.0f };
    const auto plate = circlePath (c, 19.5f);
    const Rectangle<float> box (c.x - 19.5f, c.y - 19.5f, 39.0f, 39.0f);

    dropShadow (g, plate, Colour (0xb0000000), 3, { 1, 2 });
    if (hover)
    {
        g.setColour (accentGreen.withAlpha (0.35f));
        g.strokePath (circlePath (c, 21.0f), juce::PathStrokeType (2.5f));
    }
    g.setGradientFill (verticalGradient (box, hover ? Colour (0xff656c76) : Colour (0xff464b53),
                                         hover ? Colour (0xff3b4047) : Colour (0xff25282c)));
    g.fillPath (plate);
    g.setColour (hover ? accentGreen : Colour (0xff0d0e10));
    g.strokePath (circlePath (c, 19.0f), juce::PathStrokeType (hover ? 1.6f : 1.0f));
    strokeRaisedEdge (g, circlePath (c, 18.0f), box, 1.0f, hover ? 0.35f : 0.22f, 0.3f);

    // Magnifier glyph.
    const Point<float> lens { c.x - 2.5f, c.y - 2.5f };
    // The handle points along angle 3π/4, down and to the right, from 7.5 to 14 pixels off the
    // lens centre. The lens centre sits 2.5 pixels up and left of the plate's centre, so the glyph
    // as a whole is centred.
    Path handle;
    handle.startNewSubPath (onCircle (lens, 7.5f, pi * 0.75f));
    handle.lineTo (onCircle (lens, 14.0f, pi * 0.75f));
    g.setColour (Colour (0x80000000));
    g.strokePath (circlePath (lens.translated (0.0f, 1.0f), 6.5f), juce::PathStrokeType (2.2f));
    g.setColour (hover ? Colour (0xffffffff) : textLight);
    g.strokePath (circlePath (lens, 6.5f), juce::PathStrokeType (2.2f));
    g.strokePath (handle, juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

Image drawInputBox (int width, int height)
{
    auto image = makeImage (width, height, false);
    Graphics g (image);
    const auto r = Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (1.0f);
    // The corner scales with the height: 6.6 for the 30-pixel box and 5.28 for the 24-pixel one.
    const auto corner = (float) height * 0.22f;

    // A faint lip catches the light below the well.
    g.setColour (Colour (0x30ffffff));
    // The lip is r shifted one pixel down and drawn before the well, so only its bottom row shows.
    // Reducing r by 1 keeps that row inside the image.
    g.fillPath (roundedPath (r.translated (0.0f, 1.0f), corner));
    drawWell (g, r, corner, Colour (0xff15181c));
    return image;
}

Image drawFaderCap()
{
    auto image = makeImage (33, 67, false);
    Graphics g (image);
    const Rectangle<float> body (3.0f, 2.0f, 27.0f, 61.0f);
    const auto shape = roundedPath (body, 4.0f);

    dropShadow (g, shape, Colour (0xc0000000), 3, { 1, 2 });

    // Brushed cylinder: bright left of centre, dark at the sides.
    ColourGradient metal (Colour (0xff7b8088), body.getX(), 0.0f, Colour (0xff5a5f66), body.getRight(), 0.0f, false);
    // The colour stops are positions across the body's width. The brightest stop at 0.35 puts the
    // shine left of centre.
    metal.addColour (0.35, Colour (0xffe3e6ea));
    metal.addColour (0.6, Colour (0xffb7bcc2));
    g.setGradientFill (metal);
    g.fillPath (shape);

    // Grip grooves above and below the index line.
    for (int i = 0; i < 12; ++i)
    {
        // The grooves fall at y 8, 12 … 28 and at 40, 44 … 60, leaving a gap around the index line
        // at 31..34, whose centre of 32.5 is the body's middle.
        const auto row = i < 6 ? 8.0f + 4.0f * (float) i : 40.0f + 4.0f * (float) (i - 6);
        g.setColour (Colour (0x70000000));
        g.fillRect (Rectangle<float> (body.getX() + 3.0f, row, body.getWidth() - 6.0f, 1.0f));
        g.setColour (Colour (0x80ffffff));
        g.fillRect (Rectangle<float> (body.getX() + 3.0f, row + 1.0f, body.getWidth() - 6.0f, 1.0f));
    }

    // Index line across the middle.
    g.setColour (Colour (0xff1b1d20));
    g.fillRect (Rectangle<float> (body.getX(), 31.0f, body.getWidth(), 3.0f));
    g.setColour (accentOrange);
    g.fillRect (Rectangle<float> (body.getX() + 1.0f, 32.0f, body.getWidth() - 2.0f, 1.0f));

    // Shading from the top and a dark outline.
    g.setGradientFill (verticalGradient (body, Colour (0x30ffffff), Colour (0x40000000)));
    g.fillPath (shape);
    g.setColour (Colour (0xcc101113));
    g.strokePath (roundedPath (body.reduced (0.5f), 3.5f), juce::PathStrokeType (1.0f));
    return image;
}

Image drawClipLights()
{
    auto image = makeImage (100, 300, false);
    Graphics g (image);

    // The three 100-pixel frames are stacked from the top in the order off, held, clipping. Each
    // is clipped to its own square.
    for (int frame = 0; frame < 3; ++frame)
    {
        Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, frame * 100, 100, 100);
        const Point<float> c { 50.0f, (float) frame * 100.0f + 50.0f };

        // Metal socket.
        const auto socket = circlePath (c, 46.0f);
        const Rectangle<float> socketBox (c.x - 46.0f, c.y - 46.0f, 92.0f, 92.0f);
        g.setGradientFill (verticalGradient (socketBox, Colour (0xff5b6169), Colour (0xff16181b)));
        g.fillPath (socket);
        g.setColour (Colour (0xff000000));
        g.strokePath (circlePath (c, 45.5f), juce::PathStrokeType (1.0f));
        g.setGradientFill (verticalGradient ({ 0.0f, c.y - 40.0f, 1.0f, 80.0f }, Colour (0xff0a0b0c), Colour (0xff33373c)));
        g.fillPath (circlePath (c, 40.0f));

        const auto lens = circlePath (c, 35.0f);

        // Off shows a dark red lens with no glow.
        if (frame == 0)
        {
            g.setGradientFill (ColourGradient (Colour (0xff4a1010), c.x - 8.0f, c.y - 10.0f,
                                               Colour (0xff160404), c.x - 8.0f + 45.0f, c.y - 10.0f, true));
            g.fillPath (lens);
        }
        else if (frame == 1)
        {
            // Held: a dimmer red lens with a bright ring round it.
            g.setGradientFill (ColourGradient (Colour (0xffb82020), c.x - 8.0f, c.y - 10.0f,
                                               Colour (0xff4a0606), c.x - 8.0f + 45.0f, c.y - 10.0f, true));
            g.fillPath (lens);
            g.setColour (Colour (0x90ff3a2a));
            g.strokePath (circlePath (c, 37.0f), juce::PathStrokeType (6.0f));
            g.setColour (Colour (0xffff6a50));
            g.strokePath (circlePath (c, 34.0f), juce::PathStrokeType (3.0f));
        }
        else
        {
            // Clipping: the whole lens glows.
            g.setColour (Colour (0xa0ff3020));
            g.strokePath (circlePath (c, 38.0f), juce::PathStrokeType (6.0f));
            ColourGradient glow (Colour (0xffffe4d8), c.x - 4.0f, c.y - 6.0f,
                                 Colour (0xffc01008), c.x - 4.0f + 40.0f, c.y - 6.0f, true);
            glow.addColour (0.45, Colour (0xffff3a24));
            g.setGradientFill (glow);
            g.fillPath (lens);
        }

        g.setColour (Colour (0xaa000000));
        g.strokePath (lens, juce::PathStrokeType (1.2f));

        // Reflection on the lens.
        Path gloss;
        gloss.addEllipse (c.x - 22.0f, c.y - 30.0f, 44.0f, 24.0f);
        g.setGradientFill (verticalGradient ({ 0.0f, c.y - 30.0f, 1.0f, 24.0f },
                                             juce::Colours::white.withAlpha (frame == 2 ? 0.5f : 0.28f),
                                             juce::Colours::white.withAlpha (0.0f)));
        g.fillPath (gloss);
    }

    return image;
}

//==============================================================================
// Glass pane: computed per pixel so every pixel stays close to half transparent.

Image drawGlass()
{
    constexpr int width = 1240, height = 245, bevel = 6;
    auto image = makeImage (width, height, false);
    // Write-only access is enough, since the loops set every pixel.
    const Image::BitmapData data (image, Image::BitmapData::writeOnly);
    const Colour base (0xff0a0d12), light (0xff9aa8b8), shade (0xff000000);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            auto colour = base;
            auto alpha = 0.5f;

            // Sheen: a soft diagonal brightening over the upper left.
            const auto diagonal = ((float) x / (float) width) * 0.6f + ((float) y / (float) height) * 0.9f;
            // The sheen amount is 0.09 × (1 − 1.4 × diagonal), clamped to 0..0.09. The diagonal is
            // 0 at the top left and 1.5 at the bottom right. The sheen ends where the diagonal
            // reaches about 0.714: at the left edge that is near y 194, and at the top-right
            // corner it is still 0.0144.
            colour = colour.interpolatedWith (light, juce::jlimit (0.0f, 0.09f, 0.09f * (1.0f - diagonal * 1.4f)));

            // Bevel: lit top and left edges, shaded bottom and right edges.
            const auto fromLeft = x, fromTop = y, fromRight = width - 1 - x, fromBottom = height - 1 - y;
            // edge is the pixel's distance to the nearest border, in whole pixels.
            const auto edge = juce::jmin (juce::jmin (fromLeft, fromRight), juce::jmin (fromTop, fromBottom));

            if (edge < bevel)
            {
                // depth is 1 on the outermost row and falls by 1/6 per pixel, to about 0.17 at
                // edge 5.
                const auto depth = 1.0f - (float) edge / (float) bevel;
                // A pixel is lit only when its nearest border is the top or the left and not also
                // the bottom or the right. So at corners such as (1239, 0), where top and right
                // tie, the shade wins.
                const auto lit = (fromTop == edge || fromLeft == edge) && ! (fromBottom == edge || fromRight == edge);
                colour = colour.interpolatedWith (lit ? light : shade, (lit ? 0.55f : 0.8f) * depth);
                // Alpha rises at most to 0.54 on lit edges and 0.58 on shaded ones, so every pixel
                // stays between 0.5 and 0.58.
                alpha += (lit ? 0.04f : 0.08f) * depth;
            }

            data.setPixelColour (x, y, colour.withAlpha (alpha));
        }
    }

    return image;
}

//==============================================================================
// Logos

Image drawProductLogo (const Faces& faces)
{
    auto image = makeImage (240, 41, false);
    Graphics g (image);

    // Mark: five equaliser bars of a rising and falling curve.
    constexpr float heights[5] = { 14.0f, 26.0f, 35.0f, 22.0f, 30.0f };
    for (int i = 0; i < 5; ++i)
    {
        // The bars are 5 wide at a 7.5-pixel pitch, starting at x 2, and all stand on y 38, so
        // only their tops vary.
        const Rectangle<float> bar (2.0f + 7.5f * (float) i, 38.0f - heights[i], 5.0f, heights[i]);
        g.setGradientFill (verticalGradient (bar, Colour (0xff9cf5a4), accentGreenDeep));
        g.fillRoundedRectangle (bar, 2.0f);
    }

    const Rectangle<float> textArea (46.0f, 1.0f, 192.0f, 39.0f);
    const auto font = faceFont (faces.bold, 33.0f).withExtraKerningFactor (0.06f);
    g.setFont (font);
    g.setColour (Colour (0x90000000));
    // The shadow copy is offset 1 right and 2 down and drawn first. A minimum horizontal scale of
    // 1 forbids squeezing the text narrower to fit.
    g.drawFittedText ("ZENTARA", textArea.translated (1.0f, 2.0f).toNearestInt(), juce::Justification::centredLeft, 1, 1.0f);
    // The gradient fill also colours text, so the word fades from white at the top to grey at the
    // bottom.
    g.setGradientFill (verticalGradient (textArea, Colour (0xffffffff), Colour (0xffb9c2cc)));
    g.drawFittedText ("ZENTARA", textArea.toNearestInt(), juce::Justification::centredLeft, 1, 1.0f);
    return image;
}

Image drawMakerLogo (const Faces& faces)
{
    auto image = makeImage (374, 112, false);
    Graphics g (image);

    // Mark: a ring crossed by a sine wave.
    const Point<float> c { 56.0f, 56.0f };
    g.setColour (accentGreen);
    g.strokePath (circlePath (c, 40.0f), juce::PathStrokeType (9.0f));

    Path wave;
    for (int i = 0; i <= 80; ++i)
    {
        const auto t = (float) i / 80.0f;
        // 81 points make one full sine period across 60 pixels, 14 pixels high. Subtracting the
        // sine sends its first half upward on screen.
        const Point<float> p { c.x - 30.0f + 60.0f * t, c.y - 14.0f * std::sin (t * 2.0f * pi) };
        if (i == 0)
            wave.startNewSubPath (p);
        else
            wave.lineTo (p);
    }
    g.setColour (textLight);
    g.strokePath (wave, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (faceFont (faces.bold, 64.0f));
    // A minimum horizontal scale of 0.7 lets the word be squeezed to 70 % of its width before it
    // would be cut.
    g.drawFittedText ("quarnel", Rectangle<int> (110, 6, 262, 96), juce::Justification::centredLeft, 1, 0.7f);
    return image;
}
} // namespace

//==============================================================================
const std::vector<ImageSpec>& imageSpecs()
{
    // Each entry's numbers match what its painter draws. The knob's 68 × 8704 is 128 frames of 68
    // × 68, and the lights' 100 × 300 is 3 frames of 100. Only the background, the one opaque
    // image, has true.
    static const std::vector<ImageSpec> specs {
        { "Button_Off.png", 75, 75, 1, false },
        { "Button_On.png", 75, 75, 1, false },
        { "Panel_Switch_OFF.png", 73, 35, 1, false },
        { "Panel_Switch_ON.png", 73, 35, 1, false },
        { "Topbar_Button.png", 140, 55, 1, false },
        { "Topbar_Button_Hover.png", 140, 55, 1, false },
        { "Topbar_Button_Wide.png", 155, 55, 1, false },
        { "Topbar_Button_Wide_Hover.png", 155, 55, 1, false },
        { "Topbar_Round_Hover.png", 45, 45, 1, false },
        { "Topbar_Round.png", 45, 45, 1, false },
        { "Input_Box.png", 84, 30, 1, false },
        { "Input_Box_Small.png", 64, 24, 1, false },
        { "Zentara_Knob.png", 68, 8704, 128, false },
        { "Back_Slider_Cropped.png", 33, 67, 1, false },
        { "Indicator_light.png", 100, 300, 3, false },
        { "Spectrum_Window.png", 1240, 245, 1, false },
        { "QRN_Zentara_Logo.png", 240, 41, 1, false },
        { "Zentara_BG.png", 1400, 1000, 1, true },
        { "quarnellogo.png", 374, 112, 1, false },
    };
    return specs;
}

// Names are compared exactly, case included. A name with no painter returns a default, null image.
juce::Image drawImage (const juce::String& fileName, const Faces& faces)
{
    if (fileName == "Button_Off.png")               return drawPushButton (false);
    if (fileName == "Button_On.png")                return drawPushButton (true);
    if (fileName == "Panel_Switch_OFF.png")         return drawPanelSwitch (false);
    if (fileName == "Panel_Switch_ON.png")          return drawPanelSwitch (true);
    if (fileName == "Topbar_Button.png")            return drawTopbarButton (140, 55, false);
    if (fileName == "Topbar_Button_Hover.png")      return drawTopbarButton (140, 55, true);
    if (fileName == "Topbar_Button_Wide.png")       return drawTopbarButton (155, 55, false);
    if (fileName == "Topbar_Button_Wide_Hover.png") return drawTopbarButton (155, 55, true);
    if (fileName == "Topbar_Round_Hover.png")       return drawTopbarRound (true);
    if (fileName == "Topbar_Round.png")             return drawTopbarRound (false);
    if (fileName == "Input_Box.png")                return drawInputBox (84, 30);
    if (fileName == "Input_Box_Small.png")          return drawInputBox (64, 24);
    if (fileName == "Zentara_Knob.png")             return drawKnobStrip();
    if (fileName == "Back_Slider_Cropped.png")      return drawFaderCap();
    if (fileName == "Indicator_light.png")          return drawClipLights();
    if (fileName == "Spectrum_Window.png")          return drawGlass();
    if (fileName == "QRN_Zentara_Logo.png")         return drawProductLogo (faces);
    if (fileName == "Zentara_BG.png")               return drawBackground (faces);
    if (fileName == "quarnellogo.png")              return drawMakerLogo (faces);
    return {};
}
} // namespace zentara::images
