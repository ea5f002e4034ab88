#pragma once

namespace qrn
{
class OpenGLLineDrawer;

/** Writes a point as two little-endian 32-bit floats, x then y. */
juce::OutputStream& operator<< (juce::OutputStream& stream, juce::Point<float> point);

/**
    Draws coloured paths straight into the editor's OpenGL frame with a minimal
    shader program, instead of painting them into a cached image.

    An owner component builds one Line per curve while it paints, hands each to
    addLine() and publishes the set with commitLines(); the render thread turns
    every published path into vertices (only after a publication or when the
    component's place in the frame changed) and draws them with the line's
    styles. Paths are in the drawer's own units, origin at its top left.

    Threads: addLine, commitLines and clearLines run on the owner's painting
    thread (one thread per drawer), which is also the thread that draws the
    owner, so lines are only ever cleared where they are drawn. renderLines()
    and the context hooks run on the render thread. pendingLines belongs to the
    owner's thread; activeLines is touched only under linesLock, which the
    render thread holds for a whole update-and-draw, so a commit waits for a
    frame to finish.

    A shader that fails to compile or link is reported once (DBG and the
    framework logger, and getLastShaderError()) and the drawer then draws
    nothing until a later context builds a valid program.
*/
class OpenGLLineDrawer : public CachedImageComponent<juce::Component, true, OpenGLLineDrawer>
{
public:
    /** One way of drawing a line's vertices. */
    struct LineStyle
    {
        /** OpenGL primitive passed to glDrawArrays (5 = GL_TRIANGLE_STRIP). */
        juce::uint32 drawMode = 5;
        juce::Colour colour;
        /** 0 … 1 within the driver's aliased line-width range (0 = thinnest). */
        float lineWidthProportion = 0.0f;
    };

    /** One curve; the drawer owns it once handed over. */
    struct Line
    {
        Line() = default;
        Line (std::vector<LineStyle> stylesToUse, juce::Path pathToDraw, float toleranceToUse = 0.01f)
            : styles (std::move (stylesToUse)), path (std::move (pathToDraw)), tolerance (toleranceToUse)
        {
        }

        std::vector<LineStyle> styles;
        /** Set by the drawer when it rebuilds the vertex data. */
        int numVertices = 0;
        juce::Path path;
        float tolerance = 0.01f;
        /** x, y per vertex as little-endian floats in normalised device coordinates. */
        juce::MemoryBlock vertexData;
    };

    OpenGLLineDrawer();
    ~OpenGLLineDrawer() override;

    //==============================================================================
    /** Owner's thread: queues a line for the next commitLines(). Takes no lock. */
    void addLine (Line&& line);

    /** Owner's thread: publishes the queued lines as the set to draw and frees the
        set they replace. */
    void commitLines();

    /** Owner's thread: drops the queued and the published lines; nothing is drawn
        until the next commitLines(). */
    void clearLines();

    //==============================================================================
    /** Render thread, from the drawer form: updates the vertices when needed and
        draws the published lines. componentArea is the drawer's whole rectangle in
        frame pixels (y up), target the frame; both are non-empty. */
    void renderLines (juce::Rectangle<int> componentArea, juce::Rectangle<int> target);

    /** Render thread: binds the vertex array and buffer and points "posIn" at the buffer. */
    void bindVertexAttributes();

    /** Render thread, linesLock held: converts every published path to vertices. */
    void updateVertices();

    /** Render thread, linesLock held: draws every published line with its styles. */
    void drawLines();

    /** The path flattened (with transform and tolerance) into one vertex list, every
        point truncated to whole units and mapped to device coordinates. */
    juce::MemoryBlock pathToVertices (const juce::Path& path, float tolerance);

    /** A drawer x (whole units) in normalised device coordinates for the stored area. */
    float toGLX (int x) const noexcept;

    /** A drawer y (whole units, downwards) in normalised device coordinates for the stored area. */
    float toGLY (int y) const noexcept;

    //==============================================================================
    void cachedOpenGLContextClosing() override;
    void cachedNewOpenGLContextCreated() override;

    /** The last compile or link failure, with the driver's message; empty when the
        program was built. Any thread. */
    juce::String getLastShaderError() const;

    /** True while a valid program exists. */
    bool hasValidProgram() const noexcept { return program.load() != 0; }

    //==============================================================================
    /** The sources the next context builds its program from. */
    juce::String vertexShaderSource, fragmentShaderSource;

    static const char* const defaultVertexShader;
    static const char* const defaultFragmentShader;

    /** Vertex capacity reserved so far. */
    int reservedVertices = 0;

    juce::SpinLock linesLock;
    std::atomic<bool> linesChanged { false };
    juce::OwnedArray<Line> pendingLines;
    juce::OwnedArray<Line> activeLines;

    /** Scratch list of the last converted path. */
    std::vector<juce::Point<float>> vertices;

    /** Applied to every path before flattening; identity. */
    juce::AffineTransform transform;

    /** The drawer's area (y counted from the top of the frame) and the frame, in
        frame pixels, and the frame pixels per drawer unit, as the vertices were
        last built for. Render thread. */
    juce::Rectangle<int> lineClipBounds;
    juce::Rectangle<int> targetBounds;
    float mappingScale = 1.0f;

    /** OpenGL names; 0 when absent. Made and released with the context current. */
    std::atomic<GLuint> vao { 0 }, vbo { 0 }, program { 0 };
    int posInLocation = -1, colorLocation = -1;

private:
    void releaseGLObjects();
    GLuint compileShader (GLenum type, const juce::String& source);
    void reportShaderError (const juce::String& message);

    mutable juce::SpinLock errorLock;
    juce::String lastShaderError;
    std::atomic<bool> errorReported { false };

    JUCE_DECLARE_NON_COPYABLE (OpenGLLineDrawer)
};
} // namespace qrn
