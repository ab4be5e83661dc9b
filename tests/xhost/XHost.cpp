/*
 * Embeds a plug-in's editor in a plain Xlib window and lets a test drive and observe it. Host does
 * the part that both formats share and hands the rest to a Backend, chosen in load. Two X
 * connections are in use: x->display owns the window and receives its events, while reader looks
 * at windows and grabs pixels, so requests on the first are synchronised before the second is
 * asked about them. Time passes for the editor only in pump, which serveUntil and serveFor repeat;
 * it also fills the key and focus logs and the mapped flag. The window exists from openEditor to
 * closeEditor, and without it the queries about it return nothing, zero or false.
 */
#include "xhost/XHost.h"

#include "host_display/XInput.h"
#include "xhost/Backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>

namespace tarvolen::xhost
{
namespace
{
/** A round of the host's loop waits at most this long for something to happen. */
constexpr Milliseconds roundTime{5};

/** Where the host asks for its window (a window manager may place it elsewhere). */
constexpr int windowX = 120, windowY = 90;

/** A pixel value of the default visual for a colour (0xRRGGBB); true colour as the displays are. */
unsigned long pixelFor (::Display* display, std::uint32_t rgb)
{
    auto* visual = DefaultVisual (display, DefaultScreen (display));
    // Scales an 8-bit channel to the width of the mask and moves it into place, rounding to the
    // nearest step. With mask 0xf800 the shift is 11 and the maximum 31, so channel 128 becomes
    // (128 * 31 + 127) / 255 = 16, placed as 0x8000.
    const auto place = [] (std::uint32_t channel, unsigned long mask)
    {
        // Without a set bit the loop below would find no place to stop.
        if (mask == 0)
            return 0ul;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        const auto maximum = mask >> shift;
        return ((channel * maximum + 127u) / 255u) << shift;
    };
    return place ((rgb >> 16) & 0xffu, visual->red_mask) | place ((rgb >> 8) & 0xffu, visual->green_mask) |
           place (rgb & 0xffu, visual->blue_mask);
}
} // namespace

const char* formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "VST2";
}

void PrintTo (Format format, std::ostream* out)
{
    *out << formatName (format);
}

std::ostream& operator<< (std::ostream& out, const Size& size)
{
    return out << size.width << " x " << size.height;
}

bool Area::contains (const Area& other) const
{
    // Shared edges count as inside. A single pixel is a 1 x 1 area, so in an area from x = 0 with
    // width 10, x = 9 is inside and x = 10 is not.
    return other.x >= x && other.y >= y && other.x + other.width <= x + width &&
           other.y + other.height <= y + height;
}

std::ostream& operator<< (std::ostream& out, const Area& area)
{
    return out << area.width << " x " << area.height << " at " << area.x << ", " << area.y;
}

std::uint32_t pixelAt (const Pixels& pixels, int x, int y)
{
    // An empty grab has no pixel to clamp to, and std::clamp needs its lower bound not to exceed
    // the upper one.
    if (pixels.width <= 0 || pixels.height <= 0)
        return 0;
    x = std::clamp (x, 0, pixels.width - 1);
    y = std::clamp (y, 0, pixels.height - 1);
    // Rows follow each other without gaps: in a grab 4 wide, the point (1, 2) is element 2 * 4 + 1
    // = 9.
    return pixels.argb[(size_t)y * (size_t)pixels.width + (size_t)x];
}

// Owns the connection for the window and its events. The pointer stays null until load opens it,
// so a Host given up before that closes nothing.
struct Host::Connection
{
    ::Display* display = nullptr;

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

Host::Host (Format f) : hostFormat (f), x (std::make_unique<Connection>()) {}

std::unique_ptr<Host> Host::load (Format format, const std::string& modulePath, std::string& error)
{
    std::unique_ptr<Host> host (new Host (format));
    if (!host->reader.isOpen())
    {
        error = "no X display";
        return nullptr;
    }
    host->x->display = XOpenDisplay (nullptr);
    if (host->x->display == nullptr)
    {
        error = "no X display";
        return nullptr;
    }

    // The backend is handed the host itself, which is already on the heap here, so its address
    // stays the same when the unique_ptr is returned.
    host->backend =
        format == Format::vst3 ? loadVst3 (*host, modulePath, error) : loadVst2 (*host, modulePath, error);
    if (host->backend == nullptr)
        return nullptr;
    return host;
}

// The backend is released by hand because it is declared before x: left to the members' own order,
// it would go after the X connection had closed. This also runs for a host that load gave up
// halfway, with no backend or no display.
Host::~Host()
{
    closeEditor();
    backend.reset();
}

//==================================================================================================================
bool Host::serveUntil (const std::function<bool()>& condition, Milliseconds timeout)
{
    // A round is served before the first check, so even a zero timeout gives the editor some time.
    // Once the time is up the condition is asked again, so it may run twice without a round in
    // between and has to bear that.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        pump (roundTime);
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return condition();
    }
}

void Host::serveFor (Milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    // The last round is cut to what remains: with 2 ms left it waits at most 2 ms instead of 5.
    // The remainder may come out as zero or just below, which pump turns into no wait.
    while (std::chrono::steady_clock::now() < end)
        pump (std::min (roundTime,
                        std::chrono::duration_cast<Milliseconds> (end - std::chrono::steady_clock::now())));
}

// One round of the loop: take the X events, sleep until a descriptor is ready or the time is up,
// then give the backend its turn. The order matters, as poll sees only what is still in the socket
// and not events that Xlib has already read into its queue.
void Host::pump (Milliseconds atMost)
{
    handleXEvents();

    // The X connection shares the list with the backend's descriptors, so an event for the window
    // ends the sleep too.
    std::vector<pollfd> fds{{ConnectionNumber (x->display), POLLIN, 0}};
    backend->addDescriptors (fds);
    const auto wait = backend->timeUntilDue (atMost);

    // With events of ours already read in, only a look at the plug-in's descriptors, no wait.
    XFlush (x->display);
    const auto timeout = XPending (x->display) > 0 ? 0 : (int)std::max<long long> (0, wait.count());
    // On a timeout or an interrupted poll nothing counts as ready, but the backend still gets its
    // dispatch and tick below.
    if (poll (fds.data(), (nfds_t)fds.size(), timeout) <= 0)
        for (auto& fd : fds)
            fd.revents = 0;

    // The poll may have woken for the X connection, so its events are taken before the plug-in
    // runs.
    handleXEvents();
    backend->dispatch (fds);
    backend->tick();
}

void Host::handleXEvents()
{
    // XNextEvent blocks on an empty queue, so it is called only while XPending reports something.
    while (XPending (x->display) > 0)
    {
        XEvent event;
        XNextEvent (x->display, &event);

        // Drops events of other windows, and late ones of a host window that closeEditor has
        // already destroyed.
        if (window == 0 || event.xany.window != window)
            continue;

        switch (event.type)
        {
        case KeyPress:
        case KeyRelease:
            // Column 0 ignores modifiers, so Shift with the A key is logged as the keysym of a
            // small a.
            keys.push_back ({XLookupKeysym (&event.xkey, 0), event.xkey.window, event.type == KeyPress});
            break;
        case FocusIn:
        case FocusOut:
            focus.push_back ({event.type == FocusIn, event.xfocus.mode, event.xfocus.detail});
            break;
        case MapNotify:
            mapped = true;
            break;
        case UnmapNotify:
            mapped = false;
            break;
        default:
            break;
        }
    }
}

//==================================================================================================================
std::optional<Size> Host::reportedEditorSize()
{
    return backend->editorSize();
}

bool Host::isEditorOpen() const
{
    return backend->isAttached();
}

bool Host::mapAndWait (std::string& error)
{
    XMapWindow (x->display, window);
    // The server must have the map request before reader asks about the window over its own
    // connection.
    XSync (x->display, False);
    if (!serveUntil (
            [&]
            {
                // Both views have to agree: MapNotify has arrived here, and the server calls the
                // window viewable, which also needs its ancestors, such as a manager's frame, to
                // be mapped.
                const auto info = reader.info (window);
                return mapped && info && info->viewable;
            }))
    {
        error = "the host's window was not shown";
        return false;
    }
    return true;
}

bool Host::openEditor (std::string& error)
{
    // An editor that is already open is left alone, and the sizes of its opening stay as they
    // were.
    if (isEditorOpen())
        return true;

    lastOpening = {};
    lastOpening.before = backend->editorSize();
    // X refuses a window of zero width or height with an error, so such a size has to stop here,
    // before anything is created.
    if (!lastOpening.before || lastOpening.before->width <= 0 || lastOpening.before->height <= 0)
    {
        error = "the plug-in reported no editor size";
        return false;
    }

    auto* d = x->display;
    const auto screen = DefaultScreen (d);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixelFor (d, backdrop & 0xffffffu);
    // The mask is set at creation, so the first MapNotify, which mapAndWait needs, cannot be
    // missed.
    attributes.event_mask =
        KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask | ExposureMask;
    window =
        XCreateWindow (d, RootWindow (d, screen), windowX, windowY, (unsigned int)lastOpening.before->width,
                       (unsigned int)lastOpening.before->height, 0, CopyFromParent, InputOutput,
                       CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    mapped = false;

    // A plain top-level: a title, where it asks to be, and that it takes the keyboard focus when given it.
    XStoreName (d, window, "Tarvolen xhost");
    XSizeHints* sizeHints = XAllocSizeHints();
    sizeHints->flags = USPosition | USSize;
    sizeHints->x = windowX;
    sizeHints->y = windowY;
    sizeHints->width = lastOpening.before->width;
    sizeHints->height = lastOpening.before->height;
    XSetWMNormalHints (d, window, sizeHints);
    XFree (sizeHints);
    XWMHints* wmHints = XAllocWMHints();
    wmHints->flags = InputHint | StateHint;
    wmHints->input = True;
    wmHints->initial_state = NormalState;
    XSetWMHints (d, window, wmHints);
    XFree (wmHints);

    // The editor is attached only to a window that is already viewable. On failure closeEditor
    // calls detach even if attach was never reached, so a backend has to accept that.
    if (!mapAndWait (error) || !backend->attach (window, d, error))
    {
        closeEditor();
        return false;
    }
    lastOpening.after = backend->editorSize();

    // A successful attach does not yet mean that the plug-in's window is viewable; it may need
    // rounds of the loop to get there.
    if (!serveUntil ([&] { return pluginWindow() != 0; }))
    {
        error = "no window of the plug-in showed in the host's";
        closeEditor();
        return false;
    }
    return true;
}

// Both checks are for the destructor of a host whose load failed before the backend or the display
// was there.
void Host::removeEditor()
{
    if (backend != nullptr)
        backend->detach();
    if (x->display != nullptr)
        XSync (x->display, False);
}

void Host::closeEditor()
{
    // The plug-in lets go first: destroying the host's window destroys the windows inside it too,
    // which would take the editor's window from under it.
    removeEditor();
    if (window != 0)
    {
        XDestroyWindow (x->display, window);
        XSync (x->display, False);
        // With the id back at zero a second call destroys nothing, as when the destructor follows
        // an explicit close.
        window = 0;
        mapped = false;
    }
}

WindowId Host::pluginWindow() const
{
    if (window == 0)
        return 0;
    const auto deepest = host::x11::deepestEmbeddedWindow (reader, window);
    // A result equal to the host's own window means that nothing is embedded in it, which callers
    // see as 0.
    return deepest == window ? 0 : deepest;
}

namespace
{
std::optional<Area> areaOf (const host::x11::Display& reader, WindowId window)
{
    if (window == 0)
        return std::nullopt;
    const auto info = reader.info (window);
    if (!info)
        return std::nullopt;
    return Area{info->x, info->y, info->width, info->height};
}
} // namespace

std::optional<Area> Host::hostArea() const
{
    return areaOf (reader, window);
}

std::optional<Area> Host::pluginArea() const
{
    return areaOf (reader, pluginWindow());
}

std::optional<Pixels> Host::grabPlugin() const
{
    const auto plugin = pluginWindow();
    if (plugin == 0)
        return std::nullopt;
    return reader.grab (plugin);
}

std::optional<Pixels> Host::grabHost() const
{
    if (window == 0)
        return std::nullopt;
    return reader.grab (window);
}

bool Host::waitUntilPainted (Milliseconds timeout, Pixels* painted)
{
    std::optional<Pixels> previous;
    std::optional<Pixels> last;
    const bool done = serveUntil (
        [&]
        {
            // Each check moves the last grab back and takes a new one, so the first check can
            // never succeed: it has nothing to compare with. If the plug-in's window goes away,
            // last becomes empty and the comparison starts again.
            previous = std::move (last);
            last = grabPlugin();
            return last && !last->isUniform() && previous && *previous == *last;
        },
        timeout);
    // The last grab is handed out after a timeout as well, so a failing test can show it; without
    // any grab the caller's pixels stay untouched.
    if (painted != nullptr && last)
        *painted = *last;
    return done;
}

std::optional<Size> Host::hostWindowSize() const
{
    const auto area = hostArea();
    if (!area)
        return std::nullopt;
    return area->size();
}

bool Host::forceSize (Size size, Milliseconds timeout)
{
    if (window == 0 || size.width <= 0 || size.height <= 0)
        return false;
    XResizeWindow (x->display, window, (unsigned int)size.width, (unsigned int)size.height);
    XSync (x->display, False);
    // A missing window compares unequal to any size, so the wait goes on until the timeout. The
    // backend hears of the size only once the server has it.
    if (!serveUntil ([&] { return hostWindowSize() == size; }, timeout))
        return false;
    backend->hostResized (size);
    return true;
}

void Host::pluginRequestedSize (Size size)
{
    // The request is logged first, so that a size which cannot be applied, or one that comes while
    // there is no window, still shows in sizeRequests.
    requests.push_back (size);
    if (window != 0 && size.width > 0 && size.height > 0)
    {
        XResizeWindow (x->display, window, (unsigned int)size.width, (unsigned int)size.height);
        // Sends the resize without waiting for it: the backend can call this from inside pump,
        // where serving again would nest the loop.
        XFlush (x->display);
    }
}

//==================================================================================================================
bool Host::haveTestExtension()
{
    return testing::x_input::available();
}

bool Host::movePointerInPlugin (int px, int py)
{
    const auto plugin = pluginArea();
    if (!plugin)
        return false;
    // The point is relative to the plug-in's window and is not held within it: with the window at
    // (130, 100), the point (5, 7) lands on (135, 107).
    testing::x_input::moveTo (plugin->x + px, plugin->y + py);
    return true;
}

bool Host::clickInPlugin (int px, int py, int button)
{
    // Without a plug-in window there is no click, as it would go to whatever lies under the
    // pointer.
    if (!movePointerInPlugin (px, py))
        return false;
    testing::x_input::click (button);
    return true;
}

void Host::movePointerTo (int px, int py)
{
    testing::x_input::moveTo (px, py);
}

bool Host::movePointerAway()
{
    const auto host = hostArea();
    if (!host)
        return false;
    // The frame of a window manager lies around the window: keep well clear of it.
    constexpr int margin = 40;
    const int candidates[][2] = {{host->x + host->width + margin, host->y + host->height + margin},
                                 {host->x - margin, host->y - margin},
                                 {reader.screenWidth() - 1, reader.screenHeight() - 1},
                                 {0, 0}};
    // Takes the first point that is on the screen and outside the window grown by the margin. A
    // host of 400 x 300 at (120, 90) on a 1024 x 768 screen gives (560, 430). A host that fills
    // the screen leaves no such point, and the result is false.
    for (const auto& point : candidates)
    {
        const Area outside{host->x - margin, host->y - margin, host->width + 2 * margin,
                           host->height + 2 * margin};
        const bool onScreen = point[0] >= 0 && point[1] >= 0 && point[0] < reader.screenWidth() &&
                              point[1] < reader.screenHeight();
        const bool clear = !outside.contains (Area{point[0], point[1], 1, 1});
        if (onScreen && clear)
        {
            testing::x_input::moveTo (point[0], point[1]);
            return true;
        }
    }
    return false;
}

void Host::typeText (const std::string& text)
{
    testing::x_input::type (text);
}

void Host::pressKey (const std::string& keysymName)
{
    testing::x_input::key (keysymName);
}

//==================================================================================================================
bool Host::focusHostWindow (Milliseconds timeout)
{
    if (window == 0)
        return false;
    // X answers with an error when the window is not viewable, so this belongs after a successful
    // openEditor.
    XSetInputFocus (x->display, window, RevertToParent, CurrentTime);
    XSync (x->display, False);
    return serveUntil ([&] { return focusedWindow() == window; }, timeout);
}

WindowId Host::focusedWindow() const
{
    // The server may also answer None or PointerRoot, small constants that are no window, so the
    // result is for comparing and not for use as a window without a check.
    Window focused = 0;
    int revert = 0;
    XGetInputFocus (x->display, &focused, &revert);
    return focused;
}

bool Host::hostSawKeyPress (unsigned long keysym) const
{
    // Searches everything logged since the last clearKeyEvents. As the log holds unmodified
    // keysyms, a typed capital letter has to be looked up by its small one.
    return std::any_of (keys.begin(), keys.end(),
                        [&] (const KeyEvent& k) { return k.press && k.keysym == keysym; });
}

//==================================================================================================================
int Host::parameterCount() const
{
    return backend->parameterCount();
}

double Host::parameter (int index) const
{
    return backend->parameter (index);
}

std::vector<double> Host::parameters() const
{
    std::vector<double> values;
    for (int i = 0; i < parameterCount(); ++i)
        values.push_back (parameter (i));
    return values;
}

std::string Host::parameterName (int index) const
{
    return backend->parameterName (index);
}

int Host::parameterIndex (const std::string& name) const
{
    // Names are compared exactly and the first match wins, so a second parameter of the same name
    // cannot be reached this way.
    for (int i = 0; i < parameterCount(); ++i)
        if (parameterName (i) == name)
            return i;
    return -1;
}

bool Host::setParameter (int index, double normalised)
{
    // The value goes to the backend as given, without clamping. Neither this nor setState runs the
    // loop, so a test that wants to see the editor follow has to serve afterwards.
    return backend->setParameter (index, normalised);
}

std::vector<std::uint8_t> Host::state()
{
    return backend->state();
}

bool Host::setState (const std::vector<std::uint8_t>& state)
{
    return backend->setState (state);
}
} // namespace tarvolen::xhost
