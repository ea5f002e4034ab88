/*
 * Builds a two-shader program for each OpenGL context and draws committed paths as vertex arrays
 * straight into the frame. The owner's thread stages Line objects in pendingLines and swaps them
 * into activeLines under linesLock. Each frame, renderLines() saves the framework's vertex array,
 * buffer and program bindings, rebuilds vertices when lines were republished or the drawer's
 * placement changed, draws every line once per style and restores the bindings. The context hooks
 * create and release the vao, vbo and program names, and the destructor hands surviving names to
 * the GL thread for deletion.
 */
namespace qrn
{
// Eight bytes per point, which is why updateVertices() divides a block's size by 2 * sizeof
// (float).
juce::OutputStream& operator<< (juce::OutputStream& stream, juce::Point<float> point)
{
    stream.writeFloat (point.x);
    stream.writeFloat (point.y);
    return stream;
}

// Passes posIn through as clip coordinates with w = 1, so the CPU side must already supply
// normalised device coordinates, as toGLX() and toGLY() do.
const char* const OpenGLLineDrawer::defaultVertexShader =
    "#version 150\n"
    "in vec2 posIn;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4 (posIn.x, posIn.y, 0, 1.0);\n"
    "}\n";

// Every fragment takes the uniform colour; its alpha only has an effect because drawLines()
// enables blending.
const char* const OpenGLLineDrawer::defaultFragmentShader =
    "#version 150\n"
    "out vec4 fragColor;\n"
    "uniform vec4 color;\n"
    "void main()\n"
    "{\n"
    "    fragColor = color;\n"
    "}\n";

OpenGLLineDrawer::OpenGLLineDrawer()
    : vertexShaderSource (defaultVertexShader),
      fragmentShaderSource (defaultFragmentShader)
{
}

OpenGLLineDrawer::~OpenGLLineDrawer()
{
    // Looked up first, while the drawer is still in the render tree.
    auto* context = getWindowContext();
    const auto contextAttached = context != nullptr && context->openGLContext.isAttached();

    // No frame reaches the drawer after this.
    removeFromRenderTree();

    // Zeroing the atomics makes hasValidProgram() false, and renderLines() returns early on a zero
    // program.
    const auto oldVao = vao.exchange (0), oldVbo = vbo.exchange (0), oldProgram = program.exchange (0);

    // The names belong to the context, so they are deleted where it is current.
    if (contextAttached && (oldVao != 0 || oldVbo != 0 || oldProgram != 0))
    {
        // The job captures the names by value because the drawer is gone by the time it runs.
        context->executeOnGLThread ([oldVao, oldVbo, oldProgram] (juce::OpenGLContext&)
                                    {
                                        using namespace juce::gl;

                                        if (oldVao != 0)
                                            glDeleteVertexArrays (1, &oldVao);

                                        if (oldVbo != 0)
                                            glDeleteBuffers (1, &oldVbo);

                                        if (oldProgram != 0)
                                            glDeleteProgram (oldProgram);
                                    });
    }
}

//==============================================================================
void OpenGLLineDrawer::addLine (Line&& line)
{
    pendingLines.add (new Line (std::move (line)));
}

void OpenGLLineDrawer::commitLines()
{
    {
        const juce::SpinLock::ScopedLockType sl (linesLock);
        // The new set becomes activeLines and the old one is left in pendingLines; linesChanged
        // makes the next frame rebuild vertices. For example, 3 queued and 2 published lines leave
        // 3 published and 2 to free.
        pendingLines.swapWith (activeLines);
        linesChanged = true;
    }

    // The previous set is freed outside the lock, so the render thread never waits for it.
    pendingLines.clear (true);
}

void OpenGLLineDrawer::clearLines()
{
    const juce::SpinLock::ScopedLockType sl (linesLock);
    // Deleting under linesLock means the render thread is never drawing these lines at that
    // moment; with activeLines empty, drawLines() returns at once.
    activeLines.clear (true);
    pendingLines.clear (true);
}

//==============================================================================
void OpenGLLineDrawer::renderLines (juce::Rectangle<int> componentArea, juce::Rectangle<int> target)
{
    // A zero program means no context has built one yet, or the last build failed.
    if (program.load() == 0 || componentArea.isEmpty() || target.isEmpty())
        return;

    // The vertices are in device coordinates, so they follow the drawer's place and
    // size in the frame, not only the frame's size.
    const juce::Rectangle<int> area (componentArea.getX(),
                                     target.getHeight() - componentArea.getY() - componentArea.getHeight(),
                                     componentArea.getWidth(),
                                     componentArea.getHeight());
    // lineClipBounds counts y from the top: in a 600-pixel-high frame, a componentArea at y 100
    // with height 200 gives area y = 600 − 100 − 200 = 300. The vertices bake in these values, so
    // any change of area, frame or renderScale forces a rebuild.
    const auto placeChanged = area != lineClipBounds || target != targetBounds || renderScale != mappingScale;
    lineClipBounds = area;
    targetBounds = target;
    mappingScale = renderScale;

    using namespace juce::gl;

    // The framework draws with a vertex array and program of its own bound.
    GLint previousVao = 0, previousBuffer = 0, previousProgram = 0;
    // Read here and restored at the end so the framework's later draws find their own state.
    glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &previousVao);
    glGetIntegerv (GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGetIntegerv (GL_CURRENT_PROGRAM, &previousProgram);

    // Done on every frame because the framework's vertex array was bound until now.
    bindVertexAttributes();

    {
        const juce::SpinLock::ScopedLockType sl (linesLock);

        // exchange() reads and clears the flag in one step; the rebuild happens under the lock so
        // a commit cannot swap activeLines in the middle of a conversion.
        if (linesChanged.exchange (false) || placeChanged)
            updateVertices();

        drawLines();
    }

    // Restores the three bindings read at the start.
    glUseProgram ((GLuint) previousProgram);
    glBindVertexArray ((GLuint) previousVao);
    glBindBuffer (GL_ARRAY_BUFFER, (GLuint) previousBuffer);
}

void OpenGLLineDrawer::bindVertexAttributes()
{
    using namespace juce::gl;
    const auto programId = program.load();

    glBindVertexArray (vao.load());
    glBindBuffer (GL_ARRAY_BUFFER, vbo.load());

    // Looked up again on every frame from the current program; a custom vertexShaderSource without
    // posIn yields −1, and the attribute setup is then skipped.
    posInLocation = glGetAttribLocation (programId, "posIn");
    colorLocation = glGetUniformLocation (programId, "color");

    if (posInLocation < 0)
        return;

    // Two tightly packed floats per vertex (stride 0) from offset 0 of the bound buffer; the
    // setting is stored in the bound vertex array.
    glVertexAttribPointer ((GLuint) posInLocation, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray ((GLuint) posInLocation);
}

void OpenGLLineDrawer::updateVertices()
{
    for (auto* line : activeLines)
    {
        auto hasSegments = false;

        // The scan stops at the first drawing element.
        for (juce::Path::Iterator it (line->path); it.next();)
        {
            if (it.elementType == juce::Path::Iterator::lineTo
                || it.elementType == juce::Path::Iterator::quadraticTo
                || it.elementType == juce::Path::Iterator::cubicTo)
            {
                hasSegments = true;
                break;
            }
        }

        // A path of moves alone has nothing to draw.
        if (hasSegments)
            line->vertexData = pathToVertices (line->path, line->tolerance);
        else
            line->vertexData.reset();

        // For example, a 1600-byte block holds 1600 / 8 = 200 vertices.
        line->numVertices = (int) (line->vertexData.getSize() / (2 * sizeof (float)));
    }
}

void OpenGLLineDrawer::drawLines()
{
    if (activeLines.isEmpty())
        return;

    using namespace juce::gl;

    // Blending makes the alpha of a style's colour take effect.
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable (GL_BLEND);

    for (auto* line : activeLines)
    {
        if (line->vertexData.isEmpty())
            continue;

        // All lines share one buffer, so each line's data is uploaded just before its own draws
        // and replaces the previous line's data.
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) line->vertexData.getSize(), line->vertexData.getData(), GL_DYNAMIC_DRAW);
        glBindVertexArray (vao.load());
        glUseProgram (program.load());

        for (const auto& style : line->styles)
        {
            GLfloat previousWidth = 1.0f;
            glGetFloatv (GL_LINE_WIDTH, &previousWidth);

            GLfloat range[2] { 1.0f, 1.0f };
            glGetFloatv (GL_ALIASED_LINE_WIDTH_RANGE, range);
            // Interpolates within the driver's range after clamping the proportion: with range [1,
            // 10] and 0.5, the width is 1 + 9 × 0.5 = 5.5.
            glLineWidth (range[0] + (range[1] - range[0]) * juce::jlimit (0.0f, 1.0f, style.lineWidthProportion));
            glEnable (GL_LINE_SMOOTH);

            // Channels from 0–255 to 0–1. If the program has no color uniform, colorLocation is −1
            // and OpenGL ignores the call.
            glUniform4f (colorLocation,
                         (float) style.colour.getRed() / 255.0f,
                         (float) style.colour.getGreen() / 255.0f,
                         (float) style.colour.getBlue() / 255.0f,
                         (float) style.colour.getAlpha() / 255.0f);

            // Every vertex of the line is drawn with this style's primitive.
            glDrawArrays ((GLenum) style.drawMode, 0, line->numVertices);

            // The previous width is restored and smoothing switched off after each style, so the
            // next style and the framework start from the same state.
            glLineWidth (previousWidth);
            glDisable (GL_LINE_SMOOTH);
        }
    }

    glDisable (GL_BLEND);
}

juce::MemoryBlock OpenGLLineDrawer::pathToVertices (const juce::Path& path, float tolerance)
{
    // A member scratch list reused between paths.
    vertices.clear();

    // For example, 12.7 becomes 12 and −0.5 becomes 0 before mapping.
    const auto toVertex = [this] (float x, float y)
    {
        // Truncated toward zero to whole units.
        return juce::Point<float> (toGLX ((int) x), toGLY ((int) y));
    };

    // Each segment adds its start point, and the last segment of a sub-path also adds its end
    // point. Segments A–B, B–C, C–D therefore give A, B, C, D with no duplicates.
    for (juce::PathFlatteningIterator it (path, transform, tolerance); it.next();)
    {
        vertices.push_back (toVertex (it.x1, it.y1));

        // The end of a sub-path is nobody's start point.
        if (it.isLastInSubpath())
            vertices.push_back (toVertex (it.x2, it.y2));
    }

    // Capacity grows to the size just reached plus 50, so 120 vertices with none reserved reserve
    // 170 for later paths.
    if ((int) vertices.size() > reservedVertices)
    {
        reservedVertices = (int) vertices.size() + 50;
        vertices.reserve ((size_t) reservedVertices);
    }

    // The block is sized for the whole list, and the stream writes over it from the start.
    juce::MemoryBlock block (vertices.size() * 2 * sizeof (float));
    juce::MemoryOutputStream stream (block, false);

    for (auto point : vertices)
        stream << point;

    stream.flush();
    return block;
}

float OpenGLLineDrawer::toGLX (int x) const noexcept
{
    // For example, area x 100, mappingScale 2 and x 50 give frameX 200; in an 800-pixel-wide frame
    // that is 2 × 200 / 800 − 1 = −0.5.
    const auto frameX = (float) lineClipBounds.getX() + (float) x * mappingScale;
    return 2.0f * frameX / (float) targetBounds.getWidth() - 1.0f;
}

float OpenGLLineDrawer::toGLY (int y) const noexcept
{
    const auto frameY = (float) lineClipBounds.getY() + (float) y * mappingScale;
    // y is flipped because frame y here grows downwards: area y 300, y 0 and a 600-pixel frame
    // give 1 − 2 × 300 / 600 = 0, and the frame's top maps to +1.
    return 1.0f - 2.0f * frameY / (float) targetBounds.getHeight();
}

//==============================================================================
void OpenGLLineDrawer::cachedNewOpenGLContextCreated()
{
    using namespace juce::gl;

    // A context that comes back must not inherit names of the one that went.
    releaseGLObjects();

    // Both stages are compiled even when the first fails; lastShaderError keeps only the first
    // failure.
    const auto vertexShader = compileShader (GL_VERTEX_SHADER, vertexShaderSource);
    const auto fragmentShader = compileShader (GL_FRAGMENT_SHADER, fragmentShaderSource);

    GLuint newProgram = 0;

    if (vertexShader != 0 && fragmentShader != 0)
    {
        newProgram = glCreateProgram();
        glAttachShader (newProgram, vertexShader);
        glAttachShader (newProgram, fragmentShader);
        glLinkProgram (newProgram);

        GLint linked = GL_FALSE;
        glGetProgramiv (newProgram, GL_LINK_STATUS, &linked);

        if (linked == GL_FALSE)
        {
            GLchar log[1024] {};
            GLsizei length = 0;
            // One byte is held back so the log stays zero-terminated; length excludes the
            // terminator.
            glGetProgramInfoLog (newProgram, (GLsizei) sizeof (log) - 1, &length, log);
            reportShaderError ("OpenGLLineDrawer: shader program failed to link: " + juce::String::fromUTF8 (log, (int) length));
            glDeleteProgram (newProgram);
            newProgram = 0;
        }
    }

    // The shaders are deleted whether or not linking succeeded; a linked program does not need
    // them.
    if (vertexShader != 0)
        glDeleteShader (vertexShader);

    if (fragmentShader != 0)
        glDeleteShader (fragmentShader);

    // The old names are already released, so after a failure the drawer keeps no program and draws
    // nothing.
    if (newProgram == 0)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (errorLock);
        // Only a successful build clears the stored message; errorReported stays set, so later
        // failures are not logged again.
        lastShaderError.clear();
    }

    GLuint newVao = 0, newVbo = 0;
    glGenVertexArrays (1, &newVao);
    glGenBuffers (1, &newVbo);

    // program is stored last, after vao and vbo. Emptying targetBounds below makes placeChanged
    // true on the next renderLines(), whose target is always non-empty.
    vao = newVao;
    vbo = newVbo;
    program = newProgram;

    // Vertices are rebuilt for the new context.
    targetBounds = {};
}

void OpenGLLineDrawer::cachedOpenGLContextClosing()
{
    // Runs while the context is still current, so the names can be deleted here.
    releaseGLObjects();
}

void OpenGLLineDrawer::releaseGLObjects()
{
    using namespace juce::gl;

    // exchange() leaves 0 behind, so a second release, from closing followed by creation, deletes
    // nothing twice.
    if (const auto oldVao = vao.exchange (0); oldVao != 0)
        glDeleteVertexArrays (1, &oldVao);

    if (const auto oldVbo = vbo.exchange (0); oldVbo != 0)
        glDeleteBuffers (1, &oldVbo);

    if (const auto oldProgram = program.exchange (0); oldProgram != 0)
        glDeleteProgram (oldProgram);
}

GLuint OpenGLLineDrawer::compileShader (GLenum type, const juce::String& source)
{
    using namespace juce::gl;

    const auto shader = glCreateShader (type);
    const auto* text = source.toRawUTF8();
    // A null length array tells OpenGL the source is zero-terminated.
    glShaderSource (shader, 1, &text, nullptr);
    glCompileShader (shader);

    GLint compiled = GL_FALSE;
    glGetShaderiv (shader, GL_COMPILE_STATUS, &compiled);

    // On success the caller owns the shader and must delete it.
    if (compiled != GL_FALSE)
        return shader;

    GLchar log[1024] {};
    GLsizei length = 0;
    glGetShaderInfoLog (shader, (GLsizei) sizeof (log) - 1, &length, log);
    reportShaderError (juce::String ("OpenGLLineDrawer: ") + (type == GL_VERTEX_SHADER ? "vertex" : "fragment")
                       + " shader failed to compile: " + juce::String::fromUTF8 (log, (int) length));
    glDeleteShader (shader);
    return 0;
}

void OpenGLLineDrawer::reportShaderError (const juce::String& message)
{
    {
        const juce::SpinLock::ScopedLockType sl (errorLock);

        // The first message stays until a successful build clears it.
        if (lastShaderError.isEmpty())
            lastShaderError = message;
    }

    // Once per drawer: a context that comes back would only repeat it.
    if (! errorReported.exchange (true))
    {
        DBG (message);
        juce::Logger::writeToLog (message);
    }
}

juce::String OpenGLLineDrawer::getLastShaderError() const
{
    // Locked because any thread may read the message while the render thread writes it.
    const juce::SpinLock::ScopedLockType sl (errorLock);
    return lastShaderError;
}
} // namespace qrn
