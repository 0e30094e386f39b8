// The library's entry points, called by the host (the Java host through JNI,
// or the desktop host). All run on the main (GL) thread except the two host
// callbacks (scaleMyView, saveShareCallback), which may come from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace game {

// Renderer initialisation with the surface size in pixels. The first call
// starts the launch: files, settings and GL are prepared and the title's
// pictures and sounds are queued for decoding on worker threads; the
// application itself is created and run (the title built) by finishLaunch,
// once those decodes are done. Later calls (context re-created) restore GL
// state and post "event_come_to_foreground".
void rendererInit(int width, int height);
// The surface changed size without a new GL context (split screen, a
// rotation): frames, the viewport and touches follow the new size; the
// design area is still stretched over the whole surface.
void surfaceChanged(int width, int height);
// One frame. While the launch waits for its decodes a frame only clears the
// screen; the frame that finds them done (or the wait given up) launches the
// application and is the game's first frame.
void renderFrame();
// True from the first renderer initialisation until the application has
// launched: frames are blank, input is ignored.
bool isLaunching();
// Blocks until the launch's decodes are done, or until the wait has lasted
// its limit since the first renderer initialisation (a stuck or huge file:
// what is not ready is then decoded when it is asked for). True when all
// were done. Returns at once when not launching.
bool waitForLaunch();
// The same, giving up early once `stop` says so (asked at least every 10 ms
// of the wait); false then.
bool waitForLaunch(const std::function<bool()>& stop);
// Creates and runs the application (the title built) when the launch's
// decodes are done or the wait is over, without blocking; true once the
// application has launched (now or before).
bool finishLaunch();
// The longest the launch waits for its decodes, in wall-clock seconds
// (2 by default).
void setLaunchWaitLimit(double seconds);
void onPause();                               // application to the background
void onResume();                              // back to the foreground
void touchesBegin(int id, float x, float y);  // surface pixels, origin top-left
void touchesMove(const std::vector<int>& ids, const std::vector<float>& xs, const std::vector<float>& ys);
void touchesEnd(int id, float x, float y);
void touchesCancel(const std::vector<int>& ids, const std::vector<float>& xs, const std::vector<float>& ys);
// Android key codes; 4 is the back key. Returns true when handled.
bool keyDown(int keyCode);
// Host-to-game callbacks.
void scaleMyView(const std::string& text);
void saveShareCallback();
// True once the game has ended the director (the host should quit).
bool hasEnded();
// True while the back key is the game's: from the application's launch until
// the game ends. Before and after, the back key is the host's. Any thread.
bool takesBackKey();
// True once the first renderer initialisation has started the launch (the
// application may still be waiting for its decodes: isLaunching).
bool isLaunched();
// Tears the application down so a new launch can follow (tests).
void shutdown();
// After the game ended, in a process that lives on (an Android host keeps
// it cached): the application torn down, the globals, the settings read at
// launch and the textures of the old GL context dropped, so that the next
// renderer initialisation launches a new game as a new process would.
void resetForNewLaunch();

}  // namespace game
